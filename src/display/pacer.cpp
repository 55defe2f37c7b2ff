#include "display/pacer.h"

#include <algorithm>

namespace linetrail::display {

namespace {

pace::StepSchedule::Time since_origin(PaceClock::TimePoint time) {
    return std::chrono::duration_cast<pace::StepSchedule::Time>(time.time_since_epoch());
}

}  // namespace

Pacer::Pacer(Display& display, pace::Speed steps_per_second, PaceClock& clock)
    : display_(display), clock_(clock), schedule_(steps_per_second, since_origin(clock.now())) {}

void Pacer::call_served(const graphics::ServedCall& call, const graphics::Framebuffer& screen) {
    if (!pace::ends_step(call)) {
        return;
    }
    schedule_.step_taken(since_origin(clock_.now()));
    if (const auto due = schedule_.due()) {
        wait_until(
            PaceClock::TimePoint(std::chrono::duration_cast<PaceClock::TimePoint::duration>(*due)));
    }
    const auto now = clock_.now();
    const auto spacing = std::max<std::chrono::nanoseconds>(display_.refresh_interval(),
                                                            last_cost_ * FRAME_COST_FACTOR);
    if (!last_present_ || now - *last_present_ >= spacing) {
        display_.present(screen);
        last_present_ = now;
        last_cost_ = clock_.now() - now;
    }
}

void Pacer::wait_until(PaceClock::TimePoint due) {
    // Waits in slices no longer than a refresh, so closing or resizing the display is
    // noticed promptly even at a few steps a second.
    for (auto now = clock_.now(); now < due; now = clock_.now()) {
        display_.poll();
        clock_.sleep_until(std::min(due, now + display_.refresh_interval()));
    }
}

}  // namespace linetrail::display
