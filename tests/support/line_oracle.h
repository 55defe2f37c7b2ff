#pragma once

#include <gtest/gtest.h>

#include <set>
#include <span>
#include <utility>

#include "graphics/framebuffer.h"
#include "graphics/line_rasteriser.h"

namespace linetrail::testing {

// The one oracle for which pixels a line covers: the reference rasteriser
// (graphics::draw_line_reference), which follows the documented rule one pixel at a
// time. Tests compare what they draw, or what a run leaves, with it.

using PixelSet = std::set<std::pair<int, int>>;  // (x, y)

struct Line {
    graphics::Point a;
    graphics::Point b;
    graphics::Ink ink = graphics::Ink::Lit;
};

// The pixels the line from a to b covers on the screen.
[[nodiscard]] PixelSet reference_pixels(graphics::Point a, graphics::Point b);

// The screen after drawing `lines` in order by the reference, starting from `start`.
[[nodiscard]] graphics::Framebuffer reference_screen(
    std::span<const Line> lines, const graphics::Framebuffer& start = graphics::Framebuffer());

// Passes when exactly `expected` is lit and the guard bytes are intact; otherwise
// names the first pixels that differ and how many do.
[[nodiscard]] ::testing::AssertionResult lit_exactly(const graphics::Framebuffer& screen,
                                                     const PixelSet& expected);

// Passes when the screens are equal pixel for pixel and `actual`'s guard bytes are
// intact; otherwise names the first pixels that differ and how many do.
[[nodiscard]] ::testing::AssertionResult same_screen(const graphics::Framebuffer& actual,
                                                     const graphics::Framebuffer& expected);

}  // namespace linetrail::testing
