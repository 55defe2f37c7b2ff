#include "platform/process_exit.h"

#include <array>
#include <string>

namespace linetrail::platform {
namespace {

// Carries the status from exit_process up to run_program. It is not derived from
// std::exception, so nothing in a program that catches std::exception can swallow it.
struct ProgramExit {
    int status;
};

}  // namespace

void exit_process(int status) {
    throw ProgramExit{status};
}

int run_program(EntryRoutine entry, int argc, char* argv[]) {
    try {
        entry(argc, argv);
    } catch (const ProgramExit& exit) {
        return exit.status;
    }
    return 0;
}

int run_program(EntryRoutine entry) {
    std::string name(PROGRAM_NAME);
    std::array<char*, 2> argv{name.data(), nullptr};
    return run_program(entry, 1, argv.data());
}

}  // namespace linetrail::platform
