#include "web/pacing_observer.h"

#include <gtest/gtest.h>

#include <numeric>

#include "fake_browser.h"
#include "graphics/framebuffer.h"

namespace linetrail::web {
namespace {

using graphics::VideoFunction;

const graphics::Framebuffer SCREEN;

// One slot of a full trail: the old segment erased, the new one drawn.
void serve_step(PacingObserver& observer) {
    observer.call_served({VideoFunction::MoveTo, 1, 1, 0}, SCREEN);
    observer.call_served({VideoFunction::LineTo, 5, 5, 0}, SCREEN);
    observer.call_served({VideoFunction::MoveTo, 2, 2, 1}, SCREEN);
    observer.call_served({VideoFunction::LineTo, 6, 6, 1}, SCREEN);
}

TEST(PacingObserver, AStepIsTheErasingAndDrawingPairsAndWaitsOnlyAfterTheDrawing) {
    testing::FakeBrowser browser;
    PacingObserver observer(50, browser.hooks());
    observer.call_served({VideoFunction::MoveTo, 1, 1, 0}, SCREEN);
    observer.call_served({VideoFunction::LineTo, 5, 5, 0}, SCREEN);
    observer.call_served({VideoFunction::MoveTo, 2, 2, 1}, SCREEN);
    EXPECT_TRUE(browser.sleeps.empty()) << "paused inside a step";
    EXPECT_EQ(observer.steps(), 0U);
    observer.call_served({VideoFunction::LineTo, 6, 6, 1}, SCREEN);
    EXPECT_EQ(observer.steps(), 1U);
    EXPECT_EQ(browser.now_ms, 20.0) << "one step at 50 a second ends 20 ms in";
    EXPECT_EQ(observer.screen_version(), 2U) << "both lines changed the screen";
}

TEST(PacingObserver, WaitsComeInSlicesAndAddUpToTheSchedule) {
    testing::FakeBrowser browser;
    PacingObserver observer(4, browser.hooks());  // 250 ms a step
    serve_step(observer);
    serve_step(observer);
    EXPECT_EQ(browser.now_ms, 500.0);
    for (const double ms : browser.sleeps) {
        EXPECT_LE(ms, PacingObserver::SLICE_MS);
    }
    EXPECT_EQ(std::accumulate(browser.sleeps.begin(), browser.sleeps.end(), 0.0), 500.0);
}

TEST(PacingObserver, MaxSpeedYieldsOncePerFrameBudgetOfWork) {
    testing::FakeBrowser browser(1.0);  // each clock reading is a millisecond of work
    PacingObserver observer(std::nullopt, browser.hooks());
    for (int step = 0; step < 60; ++step) {
        serve_step(observer);
    }
    ASSERT_FALSE(browser.sleeps.empty()) << "never gave the browser a turn";
    for (const double ms : browser.sleeps) {
        EXPECT_EQ(ms, 0.0);
    }
    // Turns come once a frame budget of work has passed since the last one: never
    // sooner, and no later than the step that crossed the budget.
    double last_turn = 0.0;
    for (const double start : browser.sleep_starts) {
        EXPECT_GE(start - last_turn, StepPacer::FRAME_BUDGET_MS);
        EXPECT_LE(start - last_turn, StepPacer::FRAME_BUDGET_MS + 3.0);
        last_turn = start + 1.0;  // the reading after the turn
    }
}

TEST(PacingObserver, SpeedChangesMidWaitTakeEffectAtTheNextSlice) {
    testing::FakeBrowser browser;
    PacingObserver observer(1, browser.hooks());  // a second a step
    browser.after_sleep = [&] { observer.set_speed(std::nullopt); };
    serve_step(observer);
    EXPECT_EQ(browser.now_ms, PacingObserver::SLICE_MS) << "waited out the second at max speed";
}

TEST(PacingObserver, StopThrowsAfterTheBrowsersTurnAndNotBefore) {
    testing::FakeBrowser browser;
    PacingObserver observer(50, browser.hooks());
    observer.request_stop();  // as if asked during an earlier turn
    bool stopped_after_sleep = false;
    browser.after_sleep = [&] { stopped_after_sleep = true; };
    EXPECT_NO_THROW(observer.call_served({VideoFunction::MoveTo, 2, 2, 1}, SCREEN));
    EXPECT_THROW(observer.call_served({VideoFunction::LineTo, 6, 6, 1}, SCREEN), RunStopped);
    EXPECT_TRUE(stopped_after_sleep);
}

TEST(PacingObserver, APauseWaitsForThePageWithoutTimersAndResumesOnANewSchedule) {
    testing::FakeBrowser browser;
    PacingObserver observer(50, browser.hooks());  // 20 ms a step
    serve_step(observer);
    observer.request_pause();
    int turns = 0;
    browser.while_waiting = [&] {
        browser.now_ms += 5000.0;  // the page left paused a while
        if (++turns == 3) {
            observer.resume();
        }
    };
    const std::size_t sleeps_before = browser.sleeps.size();
    serve_step(observer);
    EXPECT_EQ(browser.waits, 3) << "did not wait for the page until resumed";
    EXPECT_EQ(browser.sleeps.size(), sleeps_before + 1) << "slept (a timer) while paused";
    // Resumed, the next steps keep the pace from then on: no rush to catch up.
    const double resumed_ms = browser.now_ms;
    serve_step(observer);
    serve_step(observer);
    EXPECT_EQ(browser.now_ms, resumed_ms + 40.0);
    EXPECT_EQ(observer.steps(), 4U);
}

TEST(PacingObserver, AStopEndsAPause) {
    testing::FakeBrowser browser;
    PacingObserver observer(50, browser.hooks());
    observer.request_pause();
    browser.while_waiting = [&] { observer.request_stop(); };
    EXPECT_THROW(serve_step(observer), RunStopped);
    EXPECT_EQ(browser.waits, 1);
}

}  // namespace
}  // namespace linetrail::web
