#include "web/step_pacer.h"

namespace linetrail::web {
namespace {

using Time = pace::StepSchedule::Time;
using Milliseconds = std::chrono::duration<double, std::milli>;

Time time_at(double ms) {
    return std::chrono::duration_cast<Time>(Milliseconds(ms));
}

}  // namespace

StepPacer::StepPacer(pace::Speed speed, double now_ms)
    : schedule_(speed, time_at(now_ms)), last_yield_ms_(now_ms) {}

void StepPacer::set_speed(pace::Speed speed, double now_ms) {
    schedule_.restart(speed, time_at(now_ms));
}

void StepPacer::step_completed(double now_ms) {
    schedule_.step_taken(time_at(now_ms));
}

std::optional<double> StepPacer::pause(double now_ms) const {
    const Time now = time_at(now_ms);
    if (const auto due = schedule_.due(); due && now < *due) {
        return Milliseconds(*due - now).count();
    }
    if (now_ms - last_yield_ms_ >= FRAME_BUDGET_MS) {
        return 0.0;
    }
    return std::nullopt;
}

void StepPacer::yielded(double now_ms) {
    last_yield_ms_ = now_ms;
}

}  // namespace linetrail::web
