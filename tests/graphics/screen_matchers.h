#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <utility>

#include "graphics/framebuffer.h"
#include "graphics/line_rasteriser.h"

namespace linetrail::graphics::testing {

using PixelSet = std::set<std::pair<int, int>>;

// The pixels of a line, worked out directly from the rule: one pixel per step of the
// major axis, the minor coordinate the ideal line's rounded half upwards. Uses the
// ends in the order given, so it also checks that order does not matter.
inline PixelSet reference_line(Point a, Point b) {
    const long long dx = b.x - a.x;
    const long long dy = b.y - a.y;
    const auto floor_div = [](long long n, long long d) {
        return n / d - ((n % d != 0) && ((n < 0) != (d < 0)) ? 1 : 0);
    };
    // a_minor + round_half_up(d_minor * t / d_major), t = major - a_major.
    const auto rounded = [&](long long base, long long num, long long den) {
        if (den < 0) {
            num = -num;
            den = -den;
        }
        return base + floor_div(2 * num + den, 2 * den);
    };
    PixelSet pixels;
    const auto keep = [&](long long x, long long y) {
        if (Framebuffer::contains(static_cast<int>(x), static_cast<int>(y))) {
            pixels.emplace(static_cast<int>(x), static_cast<int>(y));
        }
    };
    if (dx == 0 && dy == 0) {
        keep(a.x, a.y);
    } else if (std::llabs(dx) >= std::llabs(dy)) {
        for (long long x = std::min(a.x, b.x); x <= std::max(a.x, b.x); ++x) {
            keep(x, rounded(a.y, dy * (x - a.x), dx));
        }
    } else {
        for (long long y = std::min(a.y, b.y); y <= std::max(a.y, b.y); ++y) {
            keep(rounded(a.x, dx * (y - a.y), dy), y);
        }
    }
    return pixels;
}

// Passes when exactly `expected` is lit; otherwise names the first pixels that differ.
inline ::testing::AssertionResult lit_exactly(const Framebuffer& screen, const PixelSet& expected) {
    int wrong = 0;
    auto failure = ::testing::AssertionFailure();
    for (int y = 0; y < Framebuffer::HEIGHT; ++y) {
        for (int x = 0; x < Framebuffer::WIDTH; ++x) {
            const bool want = expected.contains({x, y});
            if (screen.lit(x, y) != want && wrong++ < 8) {
                failure << "pixel (" << x << ", " << y << ") is " << (want ? "dark" : "lit")
                        << ", should be " << (want ? "lit" : "dark") << "; ";
            }
        }
    }
    if (!screen.guards_intact()) {
        return failure << "the guard bytes around the framebuffer were written";
    }
    if (wrong > 0) {
        return failure << wrong << " pixels differ";
    }
    return ::testing::AssertionSuccess();
}

}  // namespace linetrail::graphics::testing
