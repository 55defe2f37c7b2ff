#include "recording/frame_timing.h"

#include <algorithm>
#include <limits>

namespace linetrail::recording {

FrameTiming::FrameTiming(std::uint32_t steps_per_second)
    : steps_per_second_(std::max<std::uint32_t>(steps_per_second, 1)),
      // The fewest steps that together last at least the shortest delay.
      steps_per_frame_(static_cast<std::uint32_t>(
          (static_cast<std::uint64_t>(steps_per_second_) * MIN_DELAY_CENTISECONDS + 99) / 100)) {}

std::uint64_t FrameTiming::centiseconds_at(std::uint64_t steps) const {
    // steps * 100 / steps_per_second, rounded half up.
    const std::uint64_t twice = 2 * static_cast<std::uint64_t>(steps_per_second_);
    return (steps * 200 + steps_per_second_) / twice;
}

std::uint16_t FrameTiming::delay_centiseconds(std::uint64_t steps_before,
                                              std::uint64_t steps_after) const {
    const std::uint64_t delay = centiseconds_at(steps_after) - centiseconds_at(steps_before);
    return static_cast<std::uint16_t>(
        std::min<std::uint64_t>(delay, std::numeric_limits<std::uint16_t>::max()));
}

}  // namespace linetrail::recording
