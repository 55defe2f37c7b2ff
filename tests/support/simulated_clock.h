#pragma once

#include <algorithm>
#include <chrono>

#include "display/pace_clock.h"

namespace linetrail::testing {

// Time that moves only when it is waited for or moved on: a whole paced run takes
// no time at all, and what happened when is exact. Header-only, as it is the one
// piece of support that needs a display layer, which its users link themselves.
class SimulatedClock final : public display::PaceClock {
  public:
    [[nodiscard]] TimePoint now() override { return now_; }
    void sleep_until(TimePoint when) override {
        ++sleeps_;
        if (when <= now_) {
            ++sleeps_without_waiting_;
        }
        now_ = std::max(now_, when);
    }
    // Time that passes by itself, e.g. a present that takes a while.
    void advance(std::chrono::nanoseconds time) { now_ += time; }

    // How long has passed since the clock was made.
    [[nodiscard]] std::chrono::nanoseconds elapsed() const { return now_ - TimePoint{}; }
    [[nodiscard]] int sleeps() const { return sleeps_; }
    // Sleeps until a time that had already come: a pacer that sleeps should wait.
    [[nodiscard]] int sleeps_without_waiting() const { return sleeps_without_waiting_; }

  private:
    TimePoint now_{};
    int sleeps_ = 0;
    int sleeps_without_waiting_ = 0;
};

}  // namespace linetrail::testing
