#include "web/step_pacer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>

namespace linetrail::web {
namespace {

constexpr double BUDGET = StepPacer::FRAME_BUDGET_MS;

TEST(StepPacer, PacedStepsWaitForTheirPlaceOnTheSchedule) {
    StepPacer pacer(50, 1000.0);  // a step every 20 ms from t = 1000
    pacer.step_completed(1001.0);
    ASSERT_EQ(pacer.pause(1001.0), 19.0);
    pacer.yielded(1020.0);
    EXPECT_EQ(pacer.pause(1020.0), std::nullopt) << "step 1 is due at 1020";
    pacer.step_completed(1025.0);
    EXPECT_EQ(pacer.pause(1025.0), 15.0) << "step 2 is due at 1040, not 20 ms after step 1 ended";
    EXPECT_EQ(pacer.steps(), 2U);
}

TEST(StepPacer, LateOrUnpacedWorkYieldsOncePerFrameBudget) {
    struct Case {
        const char* name = nullptr;
        pace::Speed speed;
    };
    for (const Case& c : {Case{"max", std::nullopt}, Case{"zero means max", 0U},
                          Case{"faster than the work", 1'000'000U}}) {
        SCOPED_TRACE(c.name);
        StepPacer pacer(c.speed, 0.0);
        pacer.step_completed(1.0);
        EXPECT_EQ(pacer.pause(1.0), std::nullopt);
        pacer.step_completed(BUDGET - 0.5);
        EXPECT_EQ(pacer.pause(BUDGET - 0.5), std::nullopt);
        pacer.step_completed(BUDGET);
        EXPECT_EQ(pacer.pause(BUDGET), 0.0) << "a frame's worth of work without a yield";
        pacer.yielded(BUDGET + 4.0);
        EXPECT_EQ(pacer.pause(BUDGET + 5.0), std::nullopt) << "the budget starts again at a yield";
        EXPECT_EQ(pacer.pause(2 * BUDGET + 4.0), 0.0);
    }
}

TEST(StepPacer, NewSpeedStartsTheScheduleFromNow) {
    StepPacer pacer(std::nullopt, 0.0);
    for (int step = 0; step < 100; ++step) {
        pacer.step_completed(1.0);
    }
    pacer.set_speed(10, 2.0);  // a step every 100 ms from t = 2
    EXPECT_EQ(pacer.pause(2.0), std::nullopt) << "nothing of the new schedule is done yet";
    pacer.step_completed(3.0);
    EXPECT_EQ(pacer.pause(3.0), 99.0) << "100 steps done at max must not count against 10/s";
    pacer.set_speed(std::nullopt, 4.0);
    EXPECT_EQ(pacer.pause(4.0), std::nullopt);
    EXPECT_EQ(pacer.speed(), std::nullopt);
}

TEST(StepPacer, FarBehindScheduleStartsAgainRatherThanRacing) {
    StepPacer pacer(50, 0.0);
    pacer.step_completed(0.0);  // due at 20
    pacer.yielded(20.0);
    // The tab slept: the next step ends a second late.
    pacer.step_completed(20.0 + 1000.0);
    pacer.yielded(1020.0);
    pacer.step_completed(1021.0);
    EXPECT_EQ(pacer.pause(1021.0), 19.0) << "the step after a long stall keeps the normal pace";

    StepPacer slightly_late(50, 0.0);
    slightly_late.step_completed(0.0);  // due at 20
    const double late =
        20.0 + std::chrono::duration<double, std::milli>(pace::StepSchedule::LARGEST_LAG).count() -
        1.0;
    slightly_late.step_completed(late);  // due at 40
    slightly_late.yielded(late);
    slightly_late.step_completed(late + 1.0);  // due at 60: still behind, so no wait
    EXPECT_EQ(slightly_late.pause(late + 1.0), std::nullopt)
        << "less than the largest lag behind, the old schedule holds and the steps catch up";
}

}  // namespace
}  // namespace linetrail::web
