#include "machine/machine.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "animation/demo_entry.h"
#include "graphics/graphics_service.h"
#include "platform/clock.h"
#include "platform/interrupts.h"
#include "platform/registers.h"
#include "screen/line_drawing.h"

namespace linetrail::machine {
namespace {

using ClockSetting = std::optional<std::uint64_t>;

// A handler of the test's own, standing at 10h before any machine is made.
platform::RegisterFrame count_call(void* context, platform::RegisterFrame frame) {
    ++*static_cast<int*>(context);
    return frame;
}

// Draws a one-pixel line at (x, 0) through interrupt 10h.
void light_pixel(std::int16_t x) {
    screen::move_to(x, 0, 1);
    screen::line_to(x, 0);
}

TEST(Machine, NestedMachinesPutBackExactlyWhatTheyFound) {
    struct Case {
        const char* name;
        ClockSetting before;  // the clock setting found by the outer machine
        ClockSetting outer;
        ClockSetting inner;
    };
    for (const Case& c :
         {Case{"system clock found, machines fix it", std::nullopt, 5, 6},
          Case{"fixed clock found, machines read the system", 123, std::nullopt, std::nullopt},
          Case{"fixed clock found, machines fix others", 123, 0, 1'700'000'000}}) {
        SCOPED_TRACE(c.name);
        platform::set_fixed_clock(c.before);
        int handler_calls = 0;
        const platform::ScopedInterruptVector found(platform::VIDEO_INTERRUPT,
                                                    {&count_call, &handler_calls});
        {
            Machine outer(c.outer);
            EXPECT_EQ(platform::fixed_clock(), c.outer);
            light_pixel(1);
            {
                Machine inner(c.inner);
                EXPECT_EQ(platform::fixed_clock(), c.inner);
                light_pixel(2);
                EXPECT_TRUE(inner.graphics().screen().lit(2, 0));
            }
            EXPECT_EQ(platform::fixed_clock(), c.outer) << "the inner machine put back the outer's";
            light_pixel(3);
            EXPECT_TRUE(outer.graphics().screen().lit(1, 0));
            EXPECT_FALSE(outer.graphics().screen().lit(2, 0)) << "drawn on the inner machine";
            EXPECT_TRUE(outer.graphics().screen().lit(3, 0))
                << "the outer's service is back at 10h";
        }
        EXPECT_EQ(platform::fixed_clock(), c.before);
        EXPECT_EQ(handler_calls, 0);
        light_pixel(4);
        EXPECT_EQ(handler_calls, 2) << "the handler found at 10h is back";
    }
    platform::set_fixed_clock(std::nullopt);
}

TEST(Machine, WithNothingInstalledBeforeLeavesNothingInstalled) {
    ASSERT_FALSE(platform::interrupt_vector(platform::VIDEO_INTERRUPT).installed());
    {
        const Machine machine(std::uint64_t{9});
        EXPECT_TRUE(platform::interrupt_vector(platform::VIDEO_INTERRUPT).installed());
    }
    EXPECT_FALSE(platform::interrupt_vector(platform::VIDEO_INTERRUPT).installed());
    EXPECT_EQ(platform::fixed_clock(), std::nullopt);
}

// A program that notes the clock it read and the screen it found, then draws a line
// from the current point without choosing a colour, then one lit line.
struct Observed {
    std::uint64_t clock = 0;
    std::size_t lit_at_start = 0;
};
Observed observed;
const graphics::GraphicsService* service_under_test = nullptr;

void noting_program(int /*argc*/, char* /*argv*/[]) {
    observed.clock = platform::read_calendar_clock();
    observed.lit_at_start = service_under_test->screen().lit_count();
    screen::line_to(10, 10);  // from the power-on point in the power-on colour: dark
    screen::move_to(20, 20, 1);
    screen::line_to(30, 20);
}

class CountingObserver final : public graphics::ServiceObserver {
  public:
    void call_served(const graphics::ServedCall& /*call*/,
                     const graphics::Framebuffer& /*screen*/) override {
        ++calls;
    }
    int calls = 0;
};

TEST(Machine, EveryRunStartsFromPowerOnWithTheClockAsSet) {
    Machine machine(std::uint64_t{40});
    service_under_test = &machine.graphics();
    CountingObserver observer;
    const graphics::Attachment attached(machine.graphics(), observer);

    std::array<char, 8> name{"program"};
    std::array<char*, 2> argv{name.data(), nullptr};
    for (const ClockSetting clock : {ClockSetting{40}, ClockSetting{41}, ClockSetting{}}) {
        SCOPED_TRACE(clock ? std::to_string(*clock) : "system clock");
        machine.set_clock(clock);
        ASSERT_EQ(machine.run(noting_program, 1, argv.data()), 0);
        if (clock) {
            EXPECT_EQ(observed.clock, *clock);
        } else {
            EXPECT_GT(observed.clock, 1'600'000'000U);
        }
        EXPECT_EQ(observed.lit_at_start, 0U) << "the run found the last run's screen";
        EXPECT_EQ(machine.graphics().screen().lit_count(), 11U)
            << "only the lit line: the first line was drawn in the power-on colour";
    }
    EXPECT_EQ(observer.calls, 3 * 3) << "the observer stayed attached for every run";
    service_under_test = nullptr;
}

TEST(Machine, TheDemoRunTwiceOnOneMachineEndsAsOnAFreshOne) {
    graphics::Framebuffer fresh;
    {
        Machine machine(std::uint64_t{8});
        ASSERT_EQ(machine.run(animation::demo_entry), 0);
        fresh = machine.graphics().screen();
    }
    Machine machine(std::uint64_t{3});
    ASSERT_EQ(machine.run(animation::demo_entry), 0);
    ASSERT_FALSE(machine.graphics().screen() == fresh) << "clocks 3 and 8 end alike";
    machine.set_clock(8);
    ASSERT_EQ(machine.run(animation::demo_entry), 0);
    EXPECT_TRUE(machine.graphics().screen() == fresh);
}

}  // namespace
}  // namespace linetrail::machine
