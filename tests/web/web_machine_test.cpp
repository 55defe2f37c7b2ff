#include "web/web_machine.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "demo_run.h"
#include "fake_browser.h"
#include "platform/clock.h"
#include "platform/interrupts.h"
#include "platform/registers.h"
#include "web/fnv1a.h"

namespace linetrail::web {
namespace {

// The demo on the native machine, traced as the native host writes its trace.
linetrail::testing::DemoRun run_natively(std::uint64_t clock) {
    return linetrail::testing::run_demo(clock);
}

std::string first_differing_line(const std::string& expected, const std::string& actual) {
    std::istringstream a(expected);
    std::istringstream b(actual);
    std::string line_a;
    std::string line_b;
    for (int line = 1;; ++line) {
        const bool more_a = static_cast<bool>(std::getline(a, line_a));
        const bool more_b = static_cast<bool>(std::getline(b, line_b));
        if (!more_a && !more_b) {
            return "no line differs";
        }
        if (line_a != line_b || more_a != more_b) {
            return "line " + std::to_string(line) + ": native '" + (more_a ? line_a : "<end>") +
                   "', web '" + (more_b ? line_b : "<end>") + "'";
        }
    }
}

std::string hex_of(std::uint64_t digest) {
    std::array<char, 17> hex{};
    std::snprintf(hex.data(), hex.size(), "%016llx", static_cast<unsigned long long>(digest));
    return hex.data();
}

class WebMachineTest : public ::testing::Test {
  protected:
    testing::FakeBrowser browser{0.001};
    WebMachine machine{browser.hooks()};
};

TEST_F(WebMachineTest, AgreesWithTheNativeHostForEveryClockTried) {
    for (const std::uint64_t clock : {0ULL, 5ULL, 17ULL, 36ULL, 1'700'000'000ULL}) {
        SCOPED_TRACE("clock " + std::to_string(clock));
        const auto native = run_natively(clock);
        ASSERT_EQ(machine.run({clock, std::nullopt}), native.status);
        EXPECT_EQ(machine.state(), RunState::Exited);
        ASSERT_EQ(machine.trace_text().size(), native.trace.size())
            << first_differing_line(native.trace, machine.trace_text());
        ASSERT_EQ(machine.trace_text(), native.trace)
            << first_differing_line(native.trace, machine.trace_text());
        EXPECT_EQ(machine.trace_digest_hex(), hex_of(fnv1a_64(native.trace)));
        EXPECT_TRUE(machine.screen() == native.screen) << "final screens differ";
        EXPECT_TRUE(machine.screen().guards_intact());
        EXPECT_EQ(machine.steps(), 2250U);
    }
}

TEST_F(WebMachineTest, ClocksWithTheSameSeedGiveTheSameRun) {
    ASSERT_EQ(machine.run({5, std::nullopt}), 0);
    const std::string five = machine.trace_text();
    ASSERT_EQ(machine.run({5 + 37 * 1000, std::nullopt}), 0);
    EXPECT_EQ(machine.trace_text(), five);
    ASSERT_EQ(machine.run({6, std::nullopt}), 0);
    EXPECT_NE(machine.trace_text(), five);
}

TEST_F(WebMachineTest, PacedRunTakesItsStepsAtTheSetSpeed) {
    ASSERT_EQ(machine.run({3, 50U}), 0);
    // 2,250 steps at 50 a second, the last one waited for too.
    EXPECT_NEAR(browser.now_ms, 45'000.0, 20.0);
}

TEST_F(WebMachineTest, StoppedRunEndsAtOnceAndTheNextStartsAfresh) {
    std::uint32_t turns = 0;
    browser.after_sleep = [&] {
        if (++turns == 10) {
            machine.request_stop();
        }
    };
    EXPECT_EQ(machine.run({9, 50U}), std::nullopt);
    EXPECT_EQ(machine.state(), RunState::Stopped);
    EXPECT_LT(machine.steps(), 20U);
    EXPECT_GT(machine.screen().lit_count(), 0U) << "the stopped run's screen stays readable";

    // The next run starts on a dark screen with an empty trace.
    browser.after_sleep = nullptr;
    ASSERT_EQ(machine.run({9, std::nullopt}), 0);
    EXPECT_EQ(machine.trace_text(), run_natively(9).trace);
}

platform::RegisterFrame unchanged(void* /*context*/, platform::RegisterFrame frame) {
    return frame;
}

TEST(WebMachine, PutsBackTheVectorAndClockItFound) {
    const platform::ScopedFixedClock found_clock(1234);
    int found_context = 0;
    const platform::ScopedInterruptVector found(platform::VIDEO_INTERRUPT,
                                                {&unchanged, &found_context});
    {
        testing::FakeBrowser browser{0.001};
        WebMachine machine{browser.hooks()};
        ASSERT_EQ(machine.run({std::nullopt, std::nullopt}), 0);
        EXPECT_EQ(platform::fixed_clock(), std::nullopt) << "the run read the browser's clock";
        browser.after_sleep = [&] { machine.request_stop(); };
        EXPECT_EQ(machine.run({7, 50U}), std::nullopt);
    }
    EXPECT_EQ(platform::fixed_clock(), 1234U);
    const auto vector = platform::interrupt_vector(platform::VIDEO_INTERRUPT);
    EXPECT_EQ(vector.handler, &unchanged);
    EXPECT_EQ(vector.context, &found_context);
}

TEST_F(WebMachineTest, APausedRunSaysSoAndGoesOnUnchangedWhenResumed) {
    std::uint32_t turns = 0;
    std::vector<RunState> states_while_waiting;
    browser.after_sleep = [&] {
        if (++turns == 25) {
            machine.request_pause();
        }
    };
    browser.while_waiting = [&] {
        states_while_waiting.push_back(machine.state());
        machine.resume();
    };
    ASSERT_EQ(machine.run({21, 50U}), 0);
    EXPECT_EQ(states_while_waiting, std::vector<RunState>{RunState::Paused});
    EXPECT_EQ(machine.state(), RunState::Exited);
    EXPECT_EQ(machine.trace_text(), run_natively(21).trace);
}

TEST_F(WebMachineTest, BeforeAnyRunTheScreenIsDarkAndTheTraceEmpty) {
    EXPECT_EQ(machine.state(), RunState::Idle);
    EXPECT_EQ(machine.screen().lit_count(), 0U);
    EXPECT_EQ(machine.trace_text(), "");
    EXPECT_EQ(machine.trace_digest_hex(), "cbf29ce484222325");
}

// The page knows the states only by these names, so each has its own.
TEST(RunStateNames, EveryStateHasANameOfItsOwn) {
    std::set<std::string_view> names;
    for (const RunState state : {RunState::Idle, RunState::Running, RunState::Exited,
                                 RunState::Stopped, RunState::Paused}) {
        const std::string_view name = monitor::name_of(RUN_STATE_NAMES, state);
        EXPECT_FALSE(name.empty()) << static_cast<int>(state);
        EXPECT_TRUE(names.insert(name).second) << name;
        EXPECT_EQ(monitor::value_named(RUN_STATE_NAMES, name), state) << name;
    }
}

}  // namespace
}  // namespace linetrail::web
