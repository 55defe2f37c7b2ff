/*
 * Tests the timetable that tells a caller when the next step falls due. A caller reads the due
 * time, takes the step and reports when it ended. All times are passed in, so the tests need no
 * real clock and no waiting.
 */
#include "pace/step_schedule.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <optional>

namespace linetrail::pace {
namespace {

using namespace std::chrono_literals;
using Time = StepSchedule::Time;

TEST(StepSchedule, StepNIsDueAtTheAnchorPlusNOverTheSpeedWithoutDrift) {
    struct Case {
        std::uint32_t speed;
        std::uint64_t steps;
        Time due;  // after `steps` steps taken on time, from an anchor at 1 s
    };
    for (const Case& c : {Case{50, 1, 1'020ms}, Case{50, 2250, 46s}, Case{3, 1, 1'333'333'333ns},
                          Case{3, 3000, 1001s}, Case{7, 7'000'000, 1'000'001s},
                          Case{1'000'000, 2250, 1'002'250us}}) {
        SCOPED_TRACE(std::to_string(c.speed) + " steps a second, " + std::to_string(c.steps));
        StepSchedule schedule(c.speed, 1s);
        // The first step is due at the anchor itself. Adding a rounded interval each time would
        // drift: 3000 steps of 333,333,333 ns end 1000 ns short of the 1000 s expected at 3 steps
        // a second.
        for (std::uint64_t step = 0; step < c.steps; ++step) {
            schedule.step_taken(*schedule.due());  // each step ends as it falls due
        }
        EXPECT_EQ(schedule.due(), c.due);
        EXPECT_EQ(schedule.steps(), c.steps);
    }
}

TEST(StepSchedule, StartsAgainFromNowOnlyWhenMoreThanTheLargestLagBehind) {
    StepSchedule schedule(50, 0s);
    schedule.step_taken(20ms + StepSchedule::LARGEST_LAG);  // due at 20 ms: just in the lag
    EXPECT_EQ(schedule.due(), 20ms) << "the old schedule holds, and the steps catch up";

    // One nanosecond beyond the limit, so together with the step above this pins the comparison on
    // both sides.
    const Time late = 40ms + StepSchedule::LARGEST_LAG + 1ns;
    schedule.step_taken(late);  // due at 40 ms: past the lag
    EXPECT_EQ(schedule.due(), late) << "a late step is shown at once";
    schedule.step_taken(late);
    EXPECT_EQ(schedule.due(), late + 20ms) << "and the next keeps the normal pace from there";
    EXPECT_EQ(schedule.steps(), 3U);
}

TEST(StepSchedule, UnpacedHasNoDueTimesAndARestartKeepsTheSteps) {
    // No speed and a speed of zero mean the same, and both read back as no speed.
    for (const Speed unpaced : {Speed{}, Speed{0U}}) {
        StepSchedule schedule(unpaced, 0s);
        schedule.step_taken(5s);
        EXPECT_EQ(schedule.due(), std::nullopt);
        EXPECT_EQ(schedule.speed(), std::nullopt);

        schedule.restart(10, 7s);
        EXPECT_EQ(schedule.due(), 7s) << "steps before the restart do not count against it";
        schedule.step_taken(7s);
        // Ten steps a second from 7 s: the next is due 100 ms later, though the step count
        // includes the one before the restart.
        EXPECT_EQ(schedule.due(), 7'100ms);
        EXPECT_EQ(schedule.steps(), 2U);
    }
}

}  // namespace
}  // namespace linetrail::pace
