#include "display/pacer.h"

#include <algorithm>

namespace linetrail::display {

Pacer::Pacer(Display& display, std::optional<std::uint32_t> steps_per_second, PaceClock& clock)
    : display_(display), clock_(clock), start_(clock.now()) {
    if (steps_per_second && *steps_per_second > 0) {
        step_period_ = std::chrono::nanoseconds(std::chrono::seconds(1)) / *steps_per_second;
    }
}

void Pacer::call_served(const graphics::ServedCall& call, const graphics::Framebuffer& screen) {
    if (call.function != graphics::VideoFunction::LineTo || call.colour == 0) {
        return;
    }
    ++steps_;
    ++steps_since_rebase_;
    if (step_period_) {
        // Whole periods from one start, so rounding never accumulates.
        auto due = start_ + *step_period_ * static_cast<std::int64_t>(steps_since_rebase_);
        const auto now = clock_.now();
        if (now > due + LARGEST_LAG) {
            start_ = now;
            steps_since_rebase_ = 0;
            due = now;
        }
        wait_until(due);
    }
    const auto now = clock_.now();
    if (!last_present_ || now - *last_present_ >= display_.refresh_interval()) {
        display_.present(screen);
        last_present_ = now;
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
