// The fixed-point quotient against exact integer division, over every sequence a line
// with both ends on the screen steps, and the largest a clipped line can.
#include "graphics/fixed_quotient.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "graphics/framebuffer.h"

namespace linetrail::graphics {
namespace {

// Steps q and the exact (n + i s) / d side by side for i = 0..steps; the first step at
// which they differ, or -1.
long long first_inexact_step(FixedQuotient q, long long n, long long s, long long d,
                             long long steps) {
    long long quotient = n / d;
    long long remainder = n % d;
    const long long step_quotient = s / d;
    const long long step_remainder = s % d;
    for (long long i = 0; i <= steps; ++i) {
        if (q.whole() != static_cast<std::uint64_t>(quotient)) {
            return i;
        }
        q.advance();
        quotient += step_quotient;
        remainder += step_remainder;
        if (remainder >= d) {
            remainder -= d;
            ++quotient;
        }
    }
    return -1;
}

TEST(FixedQuotient, ExactWithoutDivisionForEveryLineOnTheScreen) {
    constexpr int W = Framebuffer::WIDTH;
    constexpr int H = Framebuffer::HEIGHT;
    // The sequences the rasteriser steps for a line of major length `run` and minor
    // length `rise`, e the rounding bias of a decreasing minor coordinate: x-major,
    // where the next row's run starts, ((2 j - 1) run + e + 2 rise - 1) / (2 rise) for
    // j = 1..rise; y-major, the column's offset, (2 rise k + run - e) / (2 run) for
    // k = 0..run.
    for (int down = 0; down <= 1; ++down) {
        for (int rise = 1; rise <= H - 1; ++rise) {
            for (int run = rise; run <= W - 1; ++run) {
                const long long n = run + down + 2LL * rise - 1;
                const long long s = 2LL * run;
                ASSERT_EQ(first_inexact_step(FixedQuotient::of_on_screen(n, s, rise), n, s,
                                             2LL * rise, rise),
                          -1)
                    << "x-major, run " << run << ", rise " << rise << ", down " << down;
            }
        }
        for (int run = 1; run <= H - 1; ++run) {
            for (int rise = down; rise < run; ++rise) {
                const long long n = run - down;
                const long long s = 2LL * rise;
                ASSERT_EQ(first_inexact_step(FixedQuotient::of_on_screen(n, s, run), n, s,
                                             2LL * run, run),
                          -1)
                    << "y-major, run " << run << ", rise " << rise << ", down " << down;
            }
        }
    }
}

TEST(FixedQuotient, ExactWithDivisionAtTheLimitsOfClippedLines) {
    // Lines in int16 coordinates: divisors up to twice 65,535, numerators past 2^32
    // (where the start is worked out in two parts) and steps as large as divisors
    // allow, each over the 720 steps the screen can show.
    constexpr long long MAX_LENGTH = 65535;
    constexpr long long TWO_32 = 1LL << 32;
    struct Case {
        long long n, s, d;
    };
    for (const Case c :
         {Case{0, 1, 1}, Case{TWO_32 - 1, 2 * MAX_LENGTH, 2 * MAX_LENGTH},
          Case{TWO_32, 2 * MAX_LENGTH, 2 * MAX_LENGTH - 1},
          Case{TWO_32 + 1, 2 * MAX_LENGTH - 3, 2 * MAX_LENGTH},
          Case{(2 * MAX_LENGTH + 1) * MAX_LENGTH + 2 * MAX_LENGTH, 2 * MAX_LENGTH, 2 * MAX_LENGTH},
          Case{2 * MAX_LENGTH * MAX_LENGTH + MAX_LENGTH, 2 * MAX_LENGTH - 2, 2 * MAX_LENGTH},
          Case{12345678901LL, 131069, 131067}, Case{3, 2, 131070}, Case{131069, 1, 131070}}) {
        EXPECT_EQ(first_inexact_step(FixedQuotient::of(c.n, c.s, c.d), c.n, c.s, c.d, 720), -1)
            << c.n << " + i " << c.s << " over " << c.d;
    }
}

}  // namespace
}  // namespace linetrail::graphics
