#include "web/step_pacer.h"

namespace linetrail::web {
namespace {

Speed checked(Speed speed) {
    return speed == 0U ? std::nullopt : speed;
}

}  // namespace

StepPacer::StepPacer(Speed speed, double now_ms) : speed_(checked(speed)), last_yield_ms_(now_ms) {
    restart_schedule(now_ms);
}

void StepPacer::set_speed(Speed speed, double now_ms) {
    speed_ = checked(speed);
    restart_schedule(now_ms);
}

void StepPacer::restart_schedule(double now_ms) {
    anchor_steps_ = steps_;
    anchor_ms_ = now_ms;
}

void StepPacer::step_completed(double now_ms) {
    ++steps_;
    if (speed_ && now_ms - due_ms() > MAX_LAG_MS) {
        restart_schedule(now_ms);
    }
}

double StepPacer::due_ms() const {
    const auto scheduled = static_cast<double>(steps_ - anchor_steps_);
    return anchor_ms_ + scheduled * 1000.0 / static_cast<double>(*speed_);
}

std::optional<double> StepPacer::pause(double now_ms) const {
    if (speed_) {
        const double due = due_ms();
        if (now_ms < due) {
            return due - now_ms;
        }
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
