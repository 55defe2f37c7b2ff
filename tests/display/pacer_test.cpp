#include "display/pacer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <ostream>
#include <vector>

#include "animation/demo_entry.h"
#include "demo_run.h"
#include "machine/machine.h"
#include "pace/step.h"
#include "simulated_clock.h"

namespace linetrail::display {
namespace {

using namespace std::chrono_literals;
using linetrail::testing::SimulatedClock;

constexpr std::uint64_t CLOCK = 11;
constexpr std::uint64_t STEPS_IN_A_RUN = 2250;

// Records what it was shown and when; each present takes `present_cost`.
class RecordingDisplay final : public Display {
  public:
    RecordingDisplay(SimulatedClock& clock, std::chrono::nanoseconds refresh,
                     std::chrono::nanoseconds present_cost)
        : clock_(clock), refresh_(refresh), present_cost_(present_cost) {}

    [[nodiscard]] std::chrono::nanoseconds refresh_interval() const override { return refresh_; }
    void present(const graphics::Framebuffer& screen) override {
        present_times.push_back(clock_.now());
        last_shown = screen;
        clock_.advance(present_cost_);
        if (close_after && present_times.size() == *close_after) {
            throw DisplayClosed();
        }
    }
    void poll() override { ++polls; }
    void finish(const graphics::Framebuffer& /*screen*/) override {}

    std::vector<PaceClock::TimePoint> present_times;
    graphics::Framebuffer last_shown;
    std::optional<std::size_t> close_after;
    int polls = 0;

  private:
    SimulatedClock& clock_;
    std::chrono::nanoseconds refresh_;
    std::chrono::nanoseconds present_cost_;
};

// Checks every present against the screen at the step it was made on: the pacer sees
// the screen after each drawing pair, and records here what the display should show.
class StepScreens final : public graphics::ServiceObserver {
  public:
    void call_served(const graphics::ServedCall& call,
                     const graphics::Framebuffer& screen) override {
        if (pace::ends_step(call)) {
            latest = screen;
        }
    }
    graphics::Framebuffer latest;
};

struct PaceCase {
    const char* name;
    std::optional<std::uint32_t> steps_per_second;
    std::chrono::nanoseconds refresh;
    std::chrono::nanoseconds present_cost;
    std::chrono::nanoseconds expected_duration;  // simulated time the whole run takes
    std::size_t expected_presents_at_most;
    std::size_t expected_presents_at_least;
};

// gtest shows a case by its name, instead of a dump of its bytes.
void PrintTo(const PaceCase& c, std::ostream* out) {
    *out << c.name;
}

class PacerRun : public ::testing::TestWithParam<PaceCase> {};

TEST_P(PacerRun, HoldsThePaceAndCoalescesPresents) {
    const PaceCase& c = GetParam();
    SimulatedClock clock;
    RecordingDisplay display(clock, c.refresh, c.present_cost);
    machine::Machine machine(CLOCK);
    StepScreens steps;
    const graphics::Attachment stepped(machine.graphics(), steps);
    Pacer pacer(display, c.steps_per_second, clock);
    const graphics::Attachment paced(machine.graphics(), pacer);

    ASSERT_EQ(machine.run(linetrail::animation::demo_entry), 0);

    EXPECT_EQ(pacer.steps(), STEPS_IN_A_RUN);
    EXPECT_EQ(clock.sleeps_without_waiting(), 0) << "the pacer slept without waiting";
    const auto duration = clock.elapsed();
    EXPECT_NEAR(std::chrono::duration<double>(duration).count(),
                std::chrono::duration<double>(c.expected_duration).count(), 0.05)
        << "a run of " << STEPS_IN_A_RUN << " steps took the wrong time";
    EXPECT_LE(display.present_times.size(), c.expected_presents_at_most);
    EXPECT_GE(display.present_times.size(), c.expected_presents_at_least);
    const auto spacing =
        std::max<std::chrono::nanoseconds>(c.refresh, c.present_cost * Pacer::FRAME_COST_FACTOR);
    for (std::size_t i = 1; i < display.present_times.size(); ++i) {
        ASSERT_GE(display.present_times[i] - display.present_times[i - 1], spacing)
            << "presents " << i - 1 << " and " << i
            << " came closer than a refresh or four times a present's cost";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Paces, PacerRun,
    ::testing::Values(
        // 2,250 steps at 50 a second: 45 s; a 30 Hz display gets a present at most
        // every 33 ms, which on 20 ms steps is every other step.
        PaceCase{"default_speed_30hz", 50, 33'333'333ns, 1ms, 45s, 45 * 30 + 1, 2250 / 2},
        // A refresh faster than the steps: every step is presented, once.
        PaceCase{"slow_steps_fast_refresh", 20, 10ms, 1ms, 112'500ms, 2250, 2250},
        // Unpaced: the run takes only the presents' own time, one per refresh.
        PaceCase{"max_speed", std::nullopt, 16ms, 1ms, 0ms, 1, 1},
        // Presents slower than the steps are spaced by their cost: unpaced, a present of
        // 20 ms holds the next back 80 ms, which the instant steps never reach.
        PaceCase{"max_speed_slow_presents", std::nullopt, 16ms, 20ms, 20ms, 1, 1},
        // Paced at 20 ms a step, 10 ms presents come 40 ms apart: every other step.
        PaceCase{"default_speed_slow_presents", 50, 16ms, 10ms, 45s, 45 * 25 + 1, 2250 / 2 - 1}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(Pacer, PresentsTheScreenOfTheStepItWasCalledOn) {
    SimulatedClock clock;
    RecordingDisplay display(clock, 33ms, 0ms);
    machine::Machine machine(CLOCK);
    StepScreens steps;
    const graphics::Attachment stepped(machine.graphics(), steps);
    Pacer pacer(display, 50, clock);
    const graphics::Attachment paced(machine.graphics(), pacer);

    // Stop after a present mid-run and compare it with the step that caused it.
    display.close_after = 200;
    EXPECT_THROW((void)machine.run(linetrail::animation::demo_entry), DisplayClosed);
    EXPECT_TRUE(display.last_shown == steps.latest);
    EXPECT_FALSE(display.last_shown == linetrail::testing::run_demo(CLOCK).screen)
        << "the run did not stop at once";
    // The pacer waited between steps and kept the display responsive meanwhile.
    EXPECT_GT(clock.sleeps(), 0);
    EXPECT_GE(display.polls, clock.sleeps());
}

TEST(Pacer, PicksUpThePaceAfterAStallInsteadOfRushing) {
    SimulatedClock clock;
    RecordingDisplay display(clock, 1ms, 0ms);
    Pacer pacer(display, 10, clock);
    const graphics::Framebuffer screen;
    const graphics::ServedCall draw{graphics::VideoFunction::LineTo, 0, 0, 1};
    pacer.call_served(draw, screen);  // step 1 due at 0.1 s
    EXPECT_EQ(clock.elapsed(), 100ms);
    clock.advance(5s);  // the machine was stopped
    pacer.call_served(draw, screen);
    pacer.call_served(draw, screen);
    // After the stall the next step comes a full period after the stalled one.
    EXPECT_EQ(clock.elapsed(), 5'100ms + 100ms);
}

TEST(Pacer, CountsOnlyDrawingLinesAsSteps) {
    SimulatedClock clock;
    RecordingDisplay display(clock, 1ms, 0ms);
    Pacer pacer(display, std::nullopt, clock);
    const graphics::Framebuffer screen;
    using graphics::VideoFunction;
    for (const graphics::ServedCall call : {
             graphics::ServedCall{VideoFunction::MoveTo, 1, 1, 0},
             graphics::ServedCall{VideoFunction::LineTo, 5, 5, 0},  // erasing pair
             graphics::ServedCall{VideoFunction::MoveTo, 2, 2, 1},
             graphics::ServedCall{VideoFunction::LineTo, 6, 6, 1},  // drawing pair: a step
         }) {
        pacer.call_served(call, screen);
    }
    EXPECT_EQ(pacer.steps(), 1U);
    EXPECT_EQ(display.present_times.size(), 1U);
}

}  // namespace
}  // namespace linetrail::display
