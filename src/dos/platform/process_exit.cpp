#include "platform/process_exit.h"

#include <cstdint>

#include "dos_calls.h"

namespace linetrail::platform {

void exit_process(int status) {
    dos::exit_program(static_cast<std::uint8_t>(status));
}

}  // namespace linetrail::platform
