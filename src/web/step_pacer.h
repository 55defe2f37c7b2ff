#pragma once

#include <cstdint>
#include <optional>

#include "monitor/pace.h"

namespace linetrail::web {

// Steps a second, or nullopt for no pacing ("max"; so is 0). A step is one slot's
// erasing pair and drawing pair, so the 2,250 steps of a run take 45 s at 50 a second.
using Speed = std::optional<std::uint32_t>;

using monitor::DEFAULT_STEPS_PER_SECOND;

// When the program may take its next step, on a timeline in milliseconds.
//
// A paced schedule shows step n of the schedule at anchor + n / speed: after a step
// the program waits until then. A program that is on time or late, and any program at
// max speed, runs on without pausing but hands the browser a turn once it has worked
// for FRAME_BUDGET_MS, so the page is painted and stays responsive. A schedule that
// has fallen more than MAX_LAG_MS behind (a throttled background tab) starts again
// from now instead of racing to catch up.
class StepPacer {
  public:
    static constexpr double FRAME_BUDGET_MS = 12.0;
    static constexpr double MAX_LAG_MS = 250.0;

    StepPacer(Speed speed, double now_ms);

    // Starts the schedule again from now at the new speed.
    void set_speed(Speed speed, double now_ms);
    [[nodiscard]] Speed speed() const { return speed_; }

    void step_completed(double now_ms);

    // How long to pause before the next step: nullopt to go straight on, 0 to yield
    // to the browser once, more to wait that many milliseconds.
    [[nodiscard]] std::optional<double> pause(double now_ms) const;

    // The browser had a turn at now_ms.
    void yielded(double now_ms);

    [[nodiscard]] std::uint64_t steps() const { return steps_; }

  private:
    [[nodiscard]] double due_ms() const;
    void restart_schedule(double now_ms);

    Speed speed_;
    std::uint64_t steps_ = 0;
    std::uint64_t anchor_steps_ = 0;
    double anchor_ms_ = 0.0;
    double last_yield_ms_ = 0.0;
};

}  // namespace linetrail::web
