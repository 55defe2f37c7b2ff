#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

#include "display/display.h"
#include "display/pace_clock.h"
#include "graphics/graphics_service.h"

namespace linetrail::display {

// Paces the service for a display and presents to it. A step ends with a line_to in
// a lit colour (the drawing pair that follows a slot's erasing pair). After step n
// the pacer waits until n steps' worth of time has passed since it was made, keeping
// the display responsive while it waits, and presents when the display's refresh
// interval has passed since the last present, so the calls between two presents are
// shown together. Unpaced, it never waits and still presents at most at that rate.
// A run that falls far behind (the machine was stopped) picks up the pace from where
// it is rather than rushing to catch up.
class Pacer final : public graphics::ServiceObserver {
  public:
    Pacer(Display& display, std::optional<std::uint32_t> steps_per_second, PaceClock& clock);

    void call_served(const graphics::ServedCall& call,
                     const graphics::Framebuffer& screen) override;

    [[nodiscard]] std::uint64_t steps() const { return steps_; }

    static constexpr std::chrono::milliseconds LARGEST_LAG{250};

  private:
    void wait_until(PaceClock::TimePoint due);

    Display& display_;
    std::optional<std::chrono::nanoseconds> step_period_;
    PaceClock& clock_;
    PaceClock::TimePoint start_;
    std::optional<PaceClock::TimePoint> last_present_;
    std::uint64_t steps_ = 0;
    std::uint64_t steps_since_rebase_ = 0;
};

}  // namespace linetrail::display
