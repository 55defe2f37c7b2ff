#include "pace/step_schedule.h"

namespace linetrail::pace {

StepSchedule::StepSchedule(Speed speed, Time now) {
    restart(speed, now);
}

void StepSchedule::restart(Speed speed, Time now) {
    speed_ = speed == 0U ? std::nullopt : speed;
    anchor_steps_ = steps_;
    anchor_ = now;
}

void StepSchedule::step_taken(Time now) {
    ++steps_;
    if (const auto due_at = due(); due_at && now > *due_at + LARGEST_LAG) {
        anchor_steps_ = steps_;
        anchor_ = now;
    }
}

std::optional<StepSchedule::Time> StepSchedule::due() const {
    if (!speed_) {
        return std::nullopt;
    }
    // Whole seconds and the remainder apart, so that no product overflows however
    // long the schedule runs.
    const std::uint64_t scheduled = steps_ - anchor_steps_;
    const std::uint64_t seconds = scheduled / *speed_;
    const std::uint64_t rest = scheduled % *speed_;
    const auto rest_ns = static_cast<std::int64_t>(rest * 1'000'000'000U / *speed_);
    return anchor_ + std::chrono::seconds(static_cast<std::int64_t>(seconds)) + Time(rest_ns);
}

}  // namespace linetrail::pace
