#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

#include "display/display.h"
#include "display/pace_clock.h"
#include "graphics/graphics_service.h"
#include "pace/step_schedule.h"

namespace linetrail::display {

// Paces the service for a display and presents to it. After each step (see
// pace::ends_step) the pacer waits until the step is due on its pace::StepSchedule,
// which starts when the pacer is made, keeping the display responsive while it
// waits, and presents when the display's refresh interval has passed since the last
// present began, so the calls between two presents are shown together. Unpaced, it
// never waits and still presents at most at that rate.
//
// A present that costs a lot (a large picture, a slow terminal or X server) spaces the
// next: presents begin at least FRAME_COST_FACTOR times the last one's cost apart, so
// showing the screen takes at most a quarter of the time and an unpaced run is not
// held up by drawing every step.
class Pacer final : public graphics::ServiceObserver {
  public:
    static constexpr int FRAME_COST_FACTOR = 4;

    Pacer(Display& display, pace::Speed steps_per_second, PaceClock& clock);

    void call_served(const graphics::ServedCall& call,
                     const graphics::Framebuffer& screen) override;

    [[nodiscard]] std::uint64_t steps() const { return schedule_.steps(); }

  private:
    void wait_until(PaceClock::TimePoint due);

    Display& display_;
    PaceClock& clock_;
    pace::StepSchedule schedule_;
    std::optional<PaceClock::TimePoint> last_present_;  // when the last present began
    std::chrono::nanoseconds last_cost_{0};             // and how long it took
};

}  // namespace linetrail::display
