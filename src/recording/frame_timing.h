#pragma once

#include <cstdint>

namespace linetrail::recording {

// GIF delays are whole centiseconds, and browsers slow any delay under 2 cs down to
// about 10 cs, so a frame never lasts less than this.
inline constexpr std::uint32_t MIN_DELAY_CENTISECONDS = 2;

// How a run's animation steps map to GIF frames at a given speed: one frame per step
// up to 50 steps a second, one frame per few steps above that, and delays that keep
// the recording in step with the run's clock.
class FrameTiming {
  public:
    explicit FrameTiming(std::uint32_t steps_per_second);

    [[nodiscard]] std::uint32_t steps_per_second() const { return steps_per_second_; }
    [[nodiscard]] std::uint32_t steps_per_frame() const { return steps_per_frame_; }

    // The delay of a frame showing the steps after `steps_before` up to `steps_after`.
    // Delays are differences of rounded times since the start, so rounding never adds
    // up: the recording's total length is the run's, to the nearest centisecond.
    [[nodiscard]] std::uint16_t delay_centiseconds(std::uint64_t steps_before,
                                                   std::uint64_t steps_after) const;

  private:
    [[nodiscard]] std::uint64_t centiseconds_at(std::uint64_t steps) const;

    std::uint32_t steps_per_second_ = 1;
    std::uint32_t steps_per_frame_ = 1;
};

}  // namespace linetrail::recording
