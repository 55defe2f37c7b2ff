#include "machine/machine.h"

namespace linetrail::machine {

Machine::Machine(std::optional<std::uint64_t> fixed_clock)
    : video_vector_(platform::VIDEO_INTERRUPT, graphics_.vector()),
      previous_clock_(platform::fixed_clock()) {
    set_clock(fixed_clock);
}

Machine::~Machine() {
    platform::set_fixed_clock(previous_clock_);
}

void Machine::set_clock(std::optional<std::uint64_t> fixed_clock) {
    platform::set_fixed_clock(fixed_clock);
}

int Machine::run(platform::EntryRoutine entry, int argc, char* argv[]) {
    graphics_.reset();
    return platform::run_program(entry, argc, argv);
}

int Machine::run(platform::EntryRoutine entry) {
    graphics_.reset();
    return platform::run_program(entry);
}

}  // namespace linetrail::machine
