#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "platform/clock.h"
#include "platform/interrupts.h"
#include "platform/process_exit.h"
#include "platform/random_source.h"
#include "platform/registers.h"

namespace linetrail::platform {
namespace {

TEST(RegisterFrame, ByteHalvesShareTheWordWithoutDisturbingEachOther) {
    RegisterFrame frame;
    frame.set_ah(0x23);
    frame.set_al(0x01);
    // The high half goes to the upper eight bits: 0x23 and 0x01 make 0x2301. Changing it to 0x24
    // must leave the low half alone.
    EXPECT_EQ(frame.ax, 0x2301);
    frame.set_ah(0x24);
    EXPECT_EQ(frame.al(), 0x01);
    frame.ax = 0xBEEF;
    EXPECT_EQ(frame.ah(), 0xBE);
    EXPECT_EQ(frame.al(), 0xEF);
    frame.set_bl(0x7F);
    EXPECT_EQ(frame.bx, 0x007F);
}

RegisterFrame add_one_to_cx(void* context, RegisterFrame frame) {
    // The two increments show separate things: that the changed frame gets back to the caller, and
    // that the context pointer reaches the handler.
    ++frame.cx;
    ++*static_cast<int*>(context);
    return frame;
}

TEST(Interrupts, DispatchReachesTheInstalledHandlerOnlyAndVectorsAreRestored) {
    RegisterFrame frame;
    issue_interrupt(0x10, frame);  // nothing installed: nothing happens
    EXPECT_EQ(frame, RegisterFrame{});

    int calls = 0;
    {
        const ScopedInterruptVector video(0x10, {add_one_to_cx, &calls});
        issue_interrupt(0x10, frame);
        // Had this reached the handler at 10h, both numbers below would be 2.
        issue_interrupt(0x11, frame);  // another vector, still empty
        EXPECT_EQ(frame.cx, 1);
        EXPECT_EQ(calls, 1);
    }
    EXPECT_FALSE(interrupt_vector(0x10).installed());
    issue_interrupt(0x10, frame);
    EXPECT_EQ(calls, 1);

    // A vector emptied by hand is as empty as one never set.
    set_interrupt_vector(0x10, {add_one_to_cx, &calls});
    set_interrupt_vector(0x10, {});
    EXPECT_FALSE(interrupt_vector(0x10).installed());
    // Both values stay at 1, so the call passes an emptied vector without touching the frame.
    issue_interrupt(0x10, frame);
    EXPECT_EQ(frame.cx, 1);
    EXPECT_EQ(calls, 1);
}

TEST(RandomSource, FollowsTheFixedLinearCongruentialSequence) {
    // The well-known first outputs of this generator from seed 1.
    seed_random(1);
    // Written out as numbers rather than computed, so a change to the generator can't change the
    // expected values along with it.
    const std::vector<std::int16_t> expected{16838, 5758, 10113, 17515, 31051, 5627};
    std::vector<std::int16_t> drawn;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        drawn.push_back(draw_random());
    }
    EXPECT_EQ(drawn, expected);

    // Reseeding restarts the sequence; every draw stays within 0..32767.
    seed_random(1);
    // Six numbers have been drawn since the first seeding, so the first value can return only if
    // seeding really resets the state.
    EXPECT_EQ(draw_random(), 16838);
    seed_random(36);
    for (int i = 0; i < 100000; ++i) {
        const std::int16_t r = draw_random();
        ASSERT_GE(r, 0);
        ASSERT_LE(r, RANDOM_MAX);
    }
}

TEST(RandomSource, ScriptReplacesTheGeneratorAndFailsLoudlyWhenExhausted) {
    {
        const ScriptedRandom script({7, 32767});
        seed_random(1);  // ignored while scripted
        EXPECT_EQ(draw_random(), 7);
        EXPECT_EQ(draw_random(), 32767);
        EXPECT_EQ(script.drawn(), 2U);
        // The script held two numbers, so the third draw has nothing left and throws instead of
        // going back to the generator. The cast drops the result on purpose.
        EXPECT_THROW((void)draw_random(), std::out_of_range);
    }
    // The script's scope has ended, so the seed counts again.
    seed_random(1);
    EXPECT_EQ(draw_random(), 16838);
}

TEST(CalendarClock, ReadsTheSystemClockUnlessFixed) {
    const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
    const std::uint64_t reading = read_calendar_clock();
    // The two readings are taken one after the other and may fall in different seconds, hence the
    // tolerance of 2.
    EXPECT_NEAR(static_cast<double>(reading), static_cast<double>(now), 2.0);
    {
        // The largest possible value shows that a fixed setting is handed through whole, with no
        // value kept aside to mean "not fixed".
        const ScopedFixedClock fixed(UINT64_MAX);
        EXPECT_EQ(read_calendar_clock(), UINT64_MAX);
    }
    // Compared with the time taken at the start, so the 2 seconds also have to cover the whole
    // test.
    EXPECT_NEAR(static_cast<double>(read_calendar_clock()), static_cast<double>(now), 2.0);
}

void exits_with_seven(int /*argc*/, char* /*argv*/[]) {
    exit_process(7);
}
void returns_normally(int /*argc*/, char* /*argv*/[]) {}
void throws_an_error(int /*argc*/, char* /*argv*/[]) {
    throw std::runtime_error("fault");
}

TEST(ProcessExit, HandsTheStatusBackToTheMachine) {
    // The status comes back as a return value and the test process lives on. Zero arguments and a
    // null argv will do, as these programs read neither.
    EXPECT_EQ(run_program(exits_with_seven, 0, nullptr), 7);
    EXPECT_EQ(run_program(returns_normally, 0, nullptr), 0);
    // A program's exit is not an error: only faults escape run_program.
    EXPECT_THROW((void)run_program(throws_an_error, 0, nullptr), std::runtime_error);
}

}  // namespace
}  // namespace linetrail::platform
