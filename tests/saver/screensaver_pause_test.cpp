// The screensaver's loop in this process, on a simulated clock: each run's final
// screen is held for exactly the pause with the display polled throughout, the next
// run starts on a cleared screen, and a stop signal during the pause ends the loop
// within one poll interval. The clock moves only as the loop waits, so a pause of
// hours is judged as exactly as one of none, and no test waits for real.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "demo_run.h"
#include "display/display.h"
#include "graphics/framebuffer.h"
#include "host/host_options.h"
#include "host/screensaver.h"
#include "simulated_clock.h"

namespace linetrail::host {
namespace {

using namespace std::chrono_literals;
using testing::SimulatedClock;

constexpr std::uint64_t CLOCK = 11;

// What the loop showed, and when; it raises SIGTERM at the present numbered
// `stop_at_present` (from 1), or at the first poll `stop_after` into the run.
class WatchingDisplay final : public display::Display {
  public:
    explicit WatchingDisplay(SimulatedClock& clock) : clock_(clock) {}

    struct Present {
        std::chrono::nanoseconds at;
        graphics::Framebuffer screen;
    };
    // The polls between two presents: how many, the first and last, the longest gap.
    struct Polls {
        int count = 0;
        std::chrono::nanoseconds first{};
        std::chrono::nanoseconds last{};
        std::chrono::nanoseconds longest_gap{};
    };

    [[nodiscard]] std::chrono::nanoseconds refresh_interval() const override { return 16ms; }
    void present(const graphics::Framebuffer& screen) override {
        presents.push_back({clock_.elapsed(), screen});
        polls_after.emplace_back();
        if (stop_at_present && presents.size() == *stop_at_present) {
            (void)std::raise(SIGTERM);
        }
    }
    void poll() override {
        const auto now = clock_.elapsed();
        if (!polls_after.empty()) {
            Polls& polls = polls_after.back();
            if (polls.count == 0) {
                polls.first = now;
            } else {
                polls.longest_gap = std::max(polls.longest_gap, now - polls.last);
            }
            polls.last = now;
            ++polls.count;
        }
        if (stop_after && now >= *stop_after && !stopped_at) {
            stopped_at = now;
            (void)std::raise(SIGTERM);
        }
    }
    void finish(const graphics::Framebuffer& screen) override { present(screen); }

    std::vector<Present> presents;
    std::vector<Polls> polls_after;  // one entry a present: the polls that followed it
    std::optional<std::size_t> stop_at_present;
    std::optional<std::chrono::nanoseconds> stop_after;
    std::optional<std::chrono::nanoseconds> stopped_at;

  private:
    SimulatedClock& clock_;
};

HostOptions unpaced_at_a_fixed_reading() {
    HostOptions options;
    options.clock = CLOCK;
    options.steps_per_second = std::nullopt;  // a run takes no time: only the pause does
    return options;
}

int run_saver(WatchingDisplay& display, SimulatedClock& clock, std::chrono::milliseconds pause) {
    const StopSignals stop;
    const HostOptions options = unpaced_at_a_fixed_reading();
    ScreensaverOptions saver;
    saver.pause = pause;
    return run_screensaver(display, clock, options, saver, 0, nullptr);
}

class ScreensaverPause : public ::testing::TestWithParam<std::chrono::milliseconds> {};

TEST_P(ScreensaverPause, HoldsTheFinalScreenForThePauseThenStartsAnewOnACleanScreen) {
    const std::chrono::milliseconds pause = GetParam();
    const graphics::Framebuffer final_screen = testing::run_demo(CLOCK).screen;
    SimulatedClock clock;
    WatchingDisplay display(clock);
    // Unpaced on a clock that stands still while the program runs, a run is one present
    // at its first step and one of its final screen: stop at the third run's first.
    display.stop_at_present = 5;
    EXPECT_EQ(run_saver(display, clock, pause), SIGTERM);

    ASSERT_EQ(display.presents.size(), 5U);
    for (const std::size_t run : {0U, 1U}) {
        const auto& first = display.presents[2 * run];
        const auto& last = display.presents[2 * run + 1];
        const auto& next = display.presents[2 * run + 2];
        EXPECT_TRUE(last.screen == final_screen) << "run " << run << " ended on another screen";
        // A run on a machine of its own started from a dark screen: the next one
        // begins with the same first step, with nothing of the last left over.
        EXPECT_TRUE(next.screen == first.screen) << "run " << run + 1 << " began elsewhere";
        EXPECT_LT(first.screen.lit_count(), final_screen.lit_count());
        // Held for exactly the pause, the display polled at its start and end and never
        // longer than HOLD_POLL_INTERVAL apart between.
        EXPECT_EQ(next.at - last.at, pause) << "run " << run;
        const auto& held = display.polls_after[2 * run + 1];
        ASSERT_GE(held.count, 1) << "run " << run;
        EXPECT_EQ(held.first, last.at);
        EXPECT_EQ(held.last, last.at + pause);
        EXPECT_LE(held.longest_gap, HOLD_POLL_INTERVAL);
        EXPECT_GE(held.count, pause / HOLD_POLL_INTERVAL) << "run " << run;
    }
    EXPECT_EQ(clock.elapsed(), 2 * pause) << "the runs themselves took time";
}

INSTANTIATE_TEST_SUITE_P(Pauses, ScreensaverPause,
                         ::testing::Values(0ms, 125ms, 1001ms, ScreensaverOptions::DEFAULT_PAUSE,
                                           std::chrono::milliseconds{24h}),
                         [](const ::testing::TestParamInfo<std::chrono::milliseconds>& param) {
                             return std::to_string(param.param.count()) + "ms";
                         });

TEST(ScreensaverStop, DuringThePauseEndsItWithinOnePollInterval) {
    SimulatedClock clock;
    WatchingDisplay display(clock);
    display.stop_after = 3s + 7ms;  // inside the first pause of 10 s
    EXPECT_EQ(run_saver(display, clock, 10s), SIGTERM);
    ASSERT_TRUE(display.stopped_at);
    EXPECT_LE(clock.elapsed() - *display.stopped_at, HOLD_POLL_INTERVAL);
    EXPECT_EQ(display.presents.size(), 2U) << "a new run began after the stop";
}

}  // namespace
}  // namespace linetrail::host
