#include "host/machine.h"

namespace linetrail::host {

Machine::Machine(std::optional<std::uint64_t> fixed_clock)
    : video_vector_(platform::VIDEO_INTERRUPT, graphics_.vector()) {
    platform::set_fixed_clock(fixed_clock);
}

Machine::~Machine() {
    platform::set_fixed_clock(std::nullopt);
}

// NOLINTNEXTLINE(readability-convert-member-functions-to-static): runs on this machine only
int Machine::run(platform::EntryRoutine entry, int argc, char* argv[]) {
    return platform::run_program(entry, argc, argv);
}

}  // namespace linetrail::host
