/*
 * Reads and waits on the steady clock, which changes to the system time do not affect.
 */
#include "display/pace_clock.h"

#include <thread>

namespace linetrail::display {

PaceClock::TimePoint SteadyPaceClock::now() {
    return std::chrono::steady_clock::now();
}

void SteadyPaceClock::sleep_until(TimePoint when) {
    std::this_thread::sleep_until(when);
}

}  // namespace linetrail::display
