#include "platform/clock.h"

#include <chrono>

namespace linetrail::platform {
namespace {

std::optional<std::uint64_t>& fixed_reading() {
    static std::optional<std::uint64_t> reading;
    return reading;
}

}  // namespace

std::uint64_t read_calendar_clock() {
    if (const auto& fixed = fixed_reading()) {
        return *fixed;
    }
    const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
    const auto seconds = std::chrono::floor<std::chrono::seconds>(since_epoch).count();
    // A system clock set before 1970 reads as the epoch itself: the reading is never negative.
    return seconds < 0 ? 0 : static_cast<std::uint64_t>(seconds);
}

std::optional<std::uint64_t> fixed_clock() {
    return fixed_reading();
}

void set_fixed_clock(std::optional<std::uint64_t> seconds) {
    fixed_reading() = seconds;
}

ScopedFixedClock::ScopedFixedClock(std::uint64_t seconds) : previous_(fixed_reading()) {
    set_fixed_clock(seconds);
}

ScopedFixedClock::~ScopedFixedClock() {
    set_fixed_clock(previous_);
}

}  // namespace linetrail::platform
