#pragma once

#include <cstdint>
#include <optional>

#include "pace/step_schedule.h"

namespace linetrail::web {

// When the program may take its next step, on the browser's timeline in milliseconds.
//
// After a paced step the program waits until the step is due on its
// pace::StepSchedule (a throttled background tab that falls far behind starts the
// schedule again rather than racing). A program that is on time or late, and any
// program at max speed, runs on without pausing but hands the browser a turn once it
// has worked for FRAME_BUDGET_MS, so the page is painted and stays responsive.
class StepPacer {
  public:
    static constexpr double FRAME_BUDGET_MS = 12.0;

    StepPacer(pace::Speed speed, double now_ms);

    // Starts the schedule again from now at the new speed.
    void set_speed(pace::Speed speed, double now_ms);
    [[nodiscard]] pace::Speed speed() const { return schedule_.speed(); }

    void step_completed(double now_ms);

    // How long to pause before the next step: nullopt to go straight on, 0 to yield
    // to the browser once, more to wait that many milliseconds.
    [[nodiscard]] std::optional<double> pause(double now_ms) const;

    // The browser had a turn at now_ms.
    void yielded(double now_ms);

    [[nodiscard]] std::uint64_t steps() const { return schedule_.steps(); }

  private:
    pace::StepSchedule schedule_;
    double last_yield_ms_ = 0.0;
};

}  // namespace linetrail::web
