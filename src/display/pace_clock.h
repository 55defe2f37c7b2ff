#pragma once

#include <chrono>

namespace linetrail::display {

// Where the pacer reads the time and waits; tests substitute a simulated one.
class PaceClock {
  public:
    using TimePoint = std::chrono::steady_clock::time_point;

    virtual ~PaceClock() = default;
    [[nodiscard]] virtual TimePoint now() = 0;
    virtual void sleep_until(TimePoint when) = 0;

  protected:
    PaceClock() = default;
    PaceClock(const PaceClock&) = default;
    PaceClock& operator=(const PaceClock&) = default;
    PaceClock(PaceClock&&) = default;
    PaceClock& operator=(PaceClock&&) = default;
};

class SteadyPaceClock final : public PaceClock {
  public:
    [[nodiscard]] TimePoint now() override;
    void sleep_until(TimePoint when) override;
};

}  // namespace linetrail::display
