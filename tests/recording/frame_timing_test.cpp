#include "recording/frame_timing.h"

#include <gtest/gtest.h>

#include <cmath>

namespace linetrail::recording {
namespace {

struct TimingCase {
    std::uint32_t steps_per_second = 0;
    std::uint32_t steps_per_frame = 0;
};

std::ostream& operator<<(std::ostream& out, const TimingCase& c) {
    return out << c.steps_per_second << " steps/s";
}

class FrameTimingTest : public ::testing::TestWithParam<TimingCase> {};

// Frames are as short as the speed allows but never shorter than 2 cs, and their
// delays add up to the run's length however they round.
TEST_P(FrameTimingTest, FramesLastAtLeastTwoCentisecondsAndKeepTime) {
    const auto [speed, steps_per_frame] = GetParam();
    const FrameTiming timing(speed);
    EXPECT_EQ(timing.steps_per_frame(), steps_per_frame);

    constexpr std::uint64_t STEPS = 2250;
    std::uint64_t total = 0;
    for (std::uint64_t start = 0; start < STEPS; start += steps_per_frame) {
        const std::uint64_t end = std::min<std::uint64_t>(start + steps_per_frame, STEPS);
        const auto delay = timing.delay_centiseconds(start, end);
        if (end - start == steps_per_frame) {
            ASSERT_GE(delay, MIN_DELAY_CENTISECONDS) << "frame from step " << start;
        }
        total += delay;
    }
    EXPECT_EQ(total, static_cast<std::uint64_t>(std::llround(STEPS * 100.0 / speed)));
}

INSTANTIATE_TEST_SUITE_P(Speeds, FrameTimingTest,
                         ::testing::Values(TimingCase{1, 1}, TimingCase{3, 1}, TimingCase{30, 1},
                                           TimingCase{50, 1}, TimingCase{51, 2}, TimingCase{70, 2},
                                           TimingCase{100, 2}, TimingCase{101, 3},
                                           TimingCase{333, 7}, TimingCase{1'000'000, 20'000}));

TEST(FrameTiming, RoundsEachFrameEndToTheNearestCentisecond) {
    const FrameTiming timing(30);  // a step lasts 3 1/3 cs
    EXPECT_EQ(timing.delay_centiseconds(0, 1), 3);
    EXPECT_EQ(timing.delay_centiseconds(1, 2), 4);  // 6.67 rounds to 7
    EXPECT_EQ(timing.delay_centiseconds(2, 3), 3);
    const FrameTiming slow(1);
    EXPECT_EQ(slow.delay_centiseconds(0, 1), 100);
    const FrameTiming half(200);  // a step lasts half a centisecond; halves round up
    EXPECT_EQ(half.delay_centiseconds(0, 1), 1);
    EXPECT_EQ(half.delay_centiseconds(1, 2), 0);
}

}  // namespace
}  // namespace linetrail::recording
