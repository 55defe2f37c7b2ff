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
// present, so the calls between two presents are shown together. Unpaced, it never
// waits and still presents at most at that rate.
class Pacer final : public graphics::ServiceObserver {
  public:
    Pacer(Display& display, pace::Speed steps_per_second, PaceClock& clock);

    void call_served(const graphics::ServedCall& call,
                     const graphics::Framebuffer& screen) override;

    [[nodiscard]] std::uint64_t steps() const { return schedule_.steps(); }

  private:
    void wait_until(PaceClock::TimePoint due);

    Display& display_;
    PaceClock& clock_;
    pace::StepSchedule schedule_;
    std::optional<PaceClock::TimePoint> last_present_;
};

}  // namespace linetrail::display
