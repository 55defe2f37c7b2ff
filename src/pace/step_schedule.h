#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

#include "pace/step.h"

namespace linetrail::pace {

// When each step is due, on the caller's timeline (any clock, as time since any
// fixed origin). Step n after the anchor is due at anchor + n / speed, computed from
// the anchor each time, so rounding never accumulates. A step that ends more than
// LARGEST_LAG after it was due (the machine or the tab was stopped) starts the
// schedule again from that moment, rather than rushing to catch up.
class StepSchedule {
  public:
    using Time = std::chrono::nanoseconds;
    static constexpr std::chrono::milliseconds LARGEST_LAG{250};

    // Starts at `now` with no step taken; a speed of nullopt or 0 is unpaced.
    StepSchedule(Speed speed, Time now);

    // Keeps the steps taken and starts the schedule again from `now` at `speed`.
    void restart(Speed speed, Time now);

    // Counts a step that ended at `now`.
    void step_taken(Time now);

    // When the last step taken is due to be shown: nullopt when unpaced.
    [[nodiscard]] std::optional<Time> due() const;

    [[nodiscard]] Speed speed() const { return speed_; }
    [[nodiscard]] std::uint64_t steps() const { return steps_; }

  private:
    Speed speed_;
    std::uint64_t steps_ = 0;
    std::uint64_t anchor_steps_ = 0;
    Time anchor_{};
};

}  // namespace linetrail::pace
