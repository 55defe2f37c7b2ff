// In-process runs of the demo: the trace and screen they hand back, and the machine
// put back afterwards.
#include "demo_run.h"

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

#include "line_oracle.h"
#include "platform/clock.h"
#include "platform/interrupts.h"
#include "text.h"

namespace linetrail::testing {
namespace {

// Draws the trace's calls with the reference rasteriser, as the service would.
graphics::Framebuffer replayed(const std::string& trace) {
    std::vector<Line> lines;
    graphics::Point at;
    graphics::Ink ink = graphics::Ink::Dark;
    for (const std::string& line : lines_of(trace)) {
        std::istringstream words(line);
        std::string call;
        graphics::Point to;
        words >> call >> to.x >> to.y;
        if (call == "move_to") {
            int colour = 0;
            words >> colour;
            ink = colour == 0 ? graphics::Ink::Dark : graphics::Ink::Lit;
        } else {
            lines.push_back({at, to, ink});
        }
        at = to;
    }
    return reference_screen(lines);
}

class CallCount final : public graphics::ServiceObserver {
  public:
    void call_served(const graphics::ServedCall& /*call*/,
                     const graphics::Framebuffer& /*screen*/) override {
        ++calls;
    }
    std::size_t calls = 0;
};

TEST(DemoRun, HandsBackTheTraceAndTheScreenItDraws) {
    for (const std::uint64_t clock : {0ULL, 7ULL, 1'766'368'800ULL}) {
        SCOPED_TRACE("clock " + std::to_string(clock));
        CallCount counted;
        const DemoRun run = run_demo(clock, {&counted});
        EXPECT_EQ(run.status, 0);
        // 2,250 segments drawn and 2,235 erased, each by a move_to and a line_to.
        const std::vector<std::string> lines = lines_of(run.trace);
        EXPECT_EQ(lines.size(), counted.calls);
        EXPECT_EQ(lines.size(), 8970U);
        EXPECT_TRUE(same_screen(run.screen, replayed(run.trace)));
        EXPECT_GT(run.screen.lit_count(), 0U);
    }
}

TEST(DemoRun, SameClockSameRunAndTheMachineIsPutBack) {
    const platform::ScopedFixedClock outside(12345);
    const DemoRun first = run_demo(3);
    const DemoRun again = run_demo(3);
    EXPECT_EQ(first.trace, again.trace);
    EXPECT_TRUE(first.screen == again.screen);
    EXPECT_NE(run_demo(4).trace, first.trace);
    EXPECT_FALSE(platform::interrupt_vector(platform::VIDEO_INTERRUPT).installed());
    EXPECT_EQ(platform::read_calendar_clock(), 12345U) << "the clock was not put back";
}

}  // namespace
}  // namespace linetrail::testing
