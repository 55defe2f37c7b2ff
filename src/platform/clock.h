#pragma once

#include <cstdint>
#include <optional>

namespace linetrail::platform {

// Whole seconds since 1 January 1970 (UTC). Reads the system clock unless a fixed
// reading has been set, which lets a host or a test choose the moment a run starts.
[[nodiscard]] std::uint64_t read_calendar_clock();

// The fixed reading, or nullopt when the clock reads the system clock.
[[nodiscard]] std::optional<std::uint64_t> fixed_clock();

// Sets (or, with nullopt, clears) the fixed reading.
void set_fixed_clock(std::optional<std::uint64_t> seconds);

// Fixes the clock for its own lifetime and puts back the previous setting.
class ScopedFixedClock {
  public:
    explicit ScopedFixedClock(std::uint64_t seconds);
    ~ScopedFixedClock();

    ScopedFixedClock(const ScopedFixedClock&) = delete;
    ScopedFixedClock& operator=(const ScopedFixedClock&) = delete;
    ScopedFixedClock(ScopedFixedClock&&) = delete;
    ScopedFixedClock& operator=(ScopedFixedClock&&) = delete;

  private:
    std::optional<std::uint64_t> previous_;
};

}  // namespace linetrail::platform
