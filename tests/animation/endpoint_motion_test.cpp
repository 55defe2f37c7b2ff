/*
 * Checks the scaling of random integers, the drawing of a velocity component and the move of an
 * endpoint inside its box. Tests that draw first put a platform::ScriptedRandom with chosen
 * integers in scope, call the code, then compare drawn(), so the number of draws is pinned along
 * with the result. velocity_draw turns a wanted component into the integer to script, which lets
 * the move cases be written in components.
 */
#include "animation/endpoint_motion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <ostream>
#include <vector>

#include "animation/constants.h"
#include "platform/random_source.h"

namespace linetrail::animation {
namespace {

// Random integers that select each velocity component: r / 2048 - 8.
constexpr std::int16_t velocity_draw(int component) {
    // The lowest integer of the component's band: with the bias of 8, -8 gives 0 and 7 gives
    // 30720. A component of 8 would give 32768, which an int16_t cannot hold.
    return static_cast<std::int16_t>((component + VELOCITY_BIAS) * 2048);
}

TEST(ScalingRule, MatchesTheFloatingPointFormForEveryRandomInteger) {
    for (const std::int16_t limit : {X_LIMIT, Y_LIMIT, VELOCITY_SPAN}) {
        for (int r = 0; r < RANDOM_SCALE; ++r) {
            // The product is exact in a double and the divisor is a power of two, so only the cast
            // rounds, towards zero.
            const auto expected = static_cast<int>(r * static_cast<double>(limit) / 32768.0);
            ASSERT_EQ(scale_random(static_cast<std::int16_t>(r), limit), expected)
                << "r = " << r << ", limit = " << limit;
        }
        // The largest draw stays just short of the limit: a limit of 16 gives 15.9995, cut to 15.
        EXPECT_EQ(scale_random(32767, limit), limit - 1);
    }
}

TEST(RandomVelocity, MapsEachBandOf2048ToOneComponent) {
    struct Case {
        std::int16_t r;
        std::int16_t component;
    };
    const std::vector<Case> cases{{0, -8},    {2047, -8}, {2048, -7}, {16383, -1}, {16384, 0},
                                  {18431, 0}, {18432, 1}, {30719, 6}, {30720, 7},  {32767, 7}};
    for (const Case& c : cases) {
        const platform::ScriptedRandom script({c.r});
        // A start value outside -8 to 7, so a component left unwritten fails every case.
        std::int16_t v = 99;
        random_velocity(v);
        EXPECT_EQ(v, c.component) << "r = " << c.r;
        EXPECT_EQ(script.drawn(), 1U);
    }
}

struct Endpoint {
    std::int16_t x, y, dx, dy;
    friend bool operator==(const Endpoint&, const Endpoint&) = default;
    friend std::ostream& operator<<(std::ostream& out, const Endpoint& e) {
        return out << "(" << e.x << ", " << e.y << ") moving (" << e.dx << ", " << e.dy << ")";
    }
};

struct MoveCase {
    const char* what;
    Endpoint start;
    std::vector<std::int16_t> draws;
    Endpoint end;
};

TEST(MoveEndpoint, AcceptsMovesInsideTheBoxAndRedrawsOnEveryRejection) {
    // Draws are used in pairs, dx then dy, and a retry starts from the old position. In the redraw
    // case (0, 1), (1, 0) and (0, 0) are refused for a zero, then (2, 3) takes (1, 1) to (3, 4). A
    // move accepted at once has an empty list, since it must draw nothing.
    const std::vector<MoveCase> cases{
        {"inside: moves, keeps velocity", {100, 100, 3, -2}, {}, {103, 98, 3, -2}},
        {"to the box's last column and row", {711, 340, 7, 6}, {}, {718, 346, 7, 6}},
        {"lands on x = 0", {5, 100, -5, 1}, {velocity_draw(1), velocity_draw(1)}, {6, 101, 1, 1}},
        {"lands on x = 719",
         {715, 100, 4, 0},
         {velocity_draw(-1), velocity_draw(1)},
         {714, 101, -1, 1}},
        {"lands beyond x = 719, not clamped",
         {718, 100, 7, 1},
         {velocity_draw(-8), velocity_draw(-1)},
         {710, 99, -8, -1}},
        {"lands on y = 0", {100, 3, 1, -3}, {velocity_draw(2), velocity_draw(5)}, {102, 8, 2, 5}},
        {"lands on y = 347",
         {100, 346, 1, 1},
         {velocity_draw(1), velocity_draw(-1)},
         {101, 345, 1, -1}},
        {"lands on negatives", {2, 2, -8, -8}, {velocity_draw(7), velocity_draw(7)}, {9, 9, 7, 7}},
        {"redraws both until neither is zero",
         {1, 1, -1, -1},
         {velocity_draw(0), velocity_draw(1), velocity_draw(1), velocity_draw(0), velocity_draw(0),
          velocity_draw(0), velocity_draw(2), velocity_draw(3)},
         {3, 4, 2, 3}},
        {"retries from the old position",
         {1, 100, -1, 1},
         {velocity_draw(-2), velocity_draw(1), velocity_draw(3), velocity_draw(-4)},
         {4, 96, 3, -4}},
        {"zero velocity inside stays put", {100, 100, 0, 0}, {}, {100, 100, 0, 0}},
        {"one zero component moves along the other", {100, 100, 0, 5}, {}, {100, 105, 0, 5}},
        {"placed on x = 0, zero dx: always rejected first",
         {0, 50, 0, 3},
         {velocity_draw(1), velocity_draw(-2)},
         {1, 48, 1, -2}},
        {"placed on y = 0, moving in: accepted", {50, 0, 2, 3}, {}, {52, 3, 2, 3}},
    };
    for (const MoveCase& c : cases) {
        SCOPED_TRACE(c.what);
        const platform::ScriptedRandom script(c.draws);
        Endpoint e = c.start;
        move_endpoint(e.x, e.y, e.dx, e.dy);
        EXPECT_EQ(e, c.end);
        EXPECT_EQ(script.drawn(), c.draws.size()) << "every scripted draw is used, no more";
    }
}

}  // namespace
}  // namespace linetrail::animation
