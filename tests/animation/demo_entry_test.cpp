#include "animation/demo_entry.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <set>
#include <vector>

#include "animation/constants.h"
#include "platform/clock.h"
#include "platform/interrupts.h"
#include "platform/process_exit.h"
#include "platform/random_source.h"
#include "platform/registers.h"

namespace linetrail::animation {
namespace {

using platform::RegisterFrame;

// Stands at interrupt 10h in place of the graphics service and keeps every frame it
// is given. It can also end the program after a number of calls, as a machine might.
class RecordingHandler {
  public:
    explicit RecordingHandler(std::optional<std::size_t> exit_after = std::nullopt)
        : exit_after_(exit_after), vector_(platform::VIDEO_INTERRUPT, {&record, this}) {}

    const std::vector<RegisterFrame>& calls() const { return calls_; }

  private:
    static RegisterFrame record(void* context, RegisterFrame frame) {
        auto* self = static_cast<RecordingHandler*>(context);
        self->calls_.push_back(frame);
        if (self->exit_after_ && self->calls_.size() == *self->exit_after_) {
            platform::exit_process(0);
        }
        return frame;
    }

    std::vector<RegisterFrame> calls_;
    std::optional<std::size_t> exit_after_;
    platform::ScopedInterruptVector vector_;
};

struct Segment {
    std::int16_t x1, y1, x2, y2;
    std::uint8_t colour;
    friend bool operator==(const Segment&, const Segment&) = default;
    // clang-tidy 14 reads the defaulted comparison's 0 as a null pointer.
    // NOLINTNEXTLINE(modernize-use-nullptr)
    friend auto operator<=>(const Segment&, const Segment&) = default;
};

// The run's calls as pairs, checking on the way that each is a 23h then a 24h.
std::vector<Segment> pairs_of(const std::vector<RegisterFrame>& calls) {
    std::vector<Segment> segments;
    EXPECT_EQ(calls.size() % 2, 0U);
    for (std::size_t i = 0; i + 1 < calls.size(); i += 2) {
        EXPECT_EQ(calls[i].ah(), 0x23) << "call " << i << " should be move_to";
        EXPECT_EQ(calls[i + 1].ah(), 0x24) << "call " << i + 1 << " should be line_to";
        segments.push_back({static_cast<std::int16_t>(calls[i].cx),
                            static_cast<std::int16_t>(calls[i].dx),
                            static_cast<std::int16_t>(calls[i + 1].cx),
                            static_cast<std::int16_t>(calls[i + 1].dx), calls[i].al()});
    }
    return segments;
}

std::vector<Segment> run_with_clock(std::uint64_t clock) {
    const platform::ScopedFixedClock fixed(clock);
    const RecordingHandler handler;
    EXPECT_EQ(platform::run_program(demo_entry), 0);
    return pairs_of(handler.calls());
}

TEST(AnimationLoop, RunsTheFullScheduleOfDrawsAndErases) {
    for (const std::uint64_t clock : {0ULL, 1766368800ULL, 36ULL}) {
        SCOPED_TRACE(clock);
        const std::vector<Segment> pairs = run_with_clock(clock);
        ASSERT_EQ(pairs.size(), 2250U + 2235U);

        // Pass 0 draws 15 segments and erases none; then each step erases, then draws.
        std::vector<Segment> draws(pairs.begin(), pairs.begin() + TRAIL_LENGTH);
        for (const Segment& s : draws) {
            EXPECT_EQ(s.colour, COLOUR_DRAW);
        }
        for (std::size_t i = TRAIL_LENGTH; i < pairs.size(); i += 2) {
            const Segment& erase = pairs[i];
            const Segment& draw = pairs[i + 1];
            ASSERT_EQ(erase.colour, COLOUR_ERASE) << "pair " << i;
            ASSERT_EQ(draw.colour, COLOUR_DRAW) << "pair " << i + 1;
            // The erase at a slot repeats, in the same order, the draw made at that
            // slot one pass earlier.
            const Segment& earlier = draws[draws.size() - TRAIL_LENGTH];
            EXPECT_EQ(erase.x1, earlier.x1) << "pair " << i;
            EXPECT_EQ(erase.y1, earlier.y1) << "pair " << i;
            EXPECT_EQ(erase.x2, earlier.x2) << "pair " << i;
            EXPECT_EQ(erase.y2, earlier.y2) << "pair " << i;
            draws.push_back(draw);
        }
        ASSERT_EQ(draws.size(), 2250U);
        for (const Segment& s : draws) {
            for (const std::int16_t x : {s.x1, s.x2}) {
                ASSERT_GE(x, 1);
                ASSERT_LE(x, 718);
            }
            for (const std::int16_t y : {s.y1, s.y2}) {
                ASSERT_GE(y, 1);
                ASSERT_LE(y, 346);
            }
        }
    }
}

TEST(AnimationLoop, TheClockModulo37ChoosesTheAnimation) {
    std::set<std::vector<Segment>> animations;
    for (std::uint64_t seed = 0; seed < 37; ++seed) {
        animations.insert(run_with_clock(seed));
    }
    EXPECT_EQ(animations.size(), 37U);

    EXPECT_EQ(run_with_clock(5), run_with_clock(5 + 37 * 1000));
    const std::uint64_t largest = UINT64_MAX;
    EXPECT_EQ(run_with_clock(largest), run_with_clock(largest % 37));
}

TEST(AnimationLoop, DrawsRandomIntegersInTheDocumentedOrder) {
    // Placement x1, y1, x2, y2, then velocities dx1, dy1, dx2, dy2. Both endpoints are
    // placed on x = 0 with no horizontal speed, so each must redraw on its first move:
    // the first endpoint's redraw takes the next two integers, the second's the two after.
    const auto velocity = [](int component) {
        return static_cast<std::int16_t>((component + VELOCITY_BIAS) * 2048);
    };
    const platform::ScriptedRandom script({
        0, 16384,                   // x1 = 0, y1 = 173
        0, 32767,                   // x2 = 0, y2 = 346
        velocity(0), velocity(2),   // dx1, dy1
        velocity(0), velocity(-1),  // dx2, dy2
        velocity(3), velocity(4),   // first endpoint's redraw
        velocity(5), velocity(-6),  // second endpoint's redraw
    });
    const RecordingHandler handler(2);
    EXPECT_EQ(platform::run_program(demo_entry), 0);
    EXPECT_EQ(script.drawn(), 12U);

    const std::vector<Segment> pairs = pairs_of(handler.calls());
    ASSERT_EQ(pairs.size(), 1U);
    // The placement itself is never drawn: the first segment joins the moved ends.
    EXPECT_EQ(pairs[0], (Segment{3, 177, 5, 340, COLOUR_DRAW}));
}

TEST(AnimationLoop, IgnoresItsArguments) {
    const platform::ScopedFixedClock fixed(11);
    const RecordingHandler plain;
    ASSERT_EQ(platform::run_program(demo_entry), 0);
    const std::vector<RegisterFrame>& expected = plain.calls();

    const RecordingHandler with_arguments;
    char name[] = "linetrail";
    char flag[] = "--seed";
    char value[] = "3";
    char* argv[] = {name, flag, value, nullptr};
    EXPECT_EQ(platform::run_program(demo_entry, 3, argv), 0);
    EXPECT_EQ(with_arguments.calls(), expected);
}

}  // namespace
}  // namespace linetrail::animation
