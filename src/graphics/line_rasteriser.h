#pragma once

#include <concepts>
#include <cstdint>

#include "graphics/framebuffer.h"

namespace linetrail::graphics {

struct Point {
    int x = 0;
    int y = 0;
    friend constexpr bool operator==(Point, Point) = default;
};

enum class Ink : std::uint8_t { Dark, Lit };

// Which pixels a line covers. The line from a to b is stepped along its major axis
// (x when |dx| >= |dy|, so exact diagonals are x-major), one pixel per column (or
// row), both ends included. At each step the minor coordinate is the ideal line's,
// rounded to the nearest pixel with halves rounded towards +x or +y. The rounding is
// of the ideal line, not of the stepping, so the pixels depend only on the two ends
// and not on their order: a line and its reverse cover exactly the same pixels, and
// drawing a line in Ink::Dark clears exactly what drawing it in Ink::Lit lit.
//
// Coordinates may be anything an int16 holds. Pixels off the screen are skipped (the
// line is clipped, never bent or moved), so nothing is written outside the buffer.
//
// Drawn in the machine's word, Framebuffer::Word.
void draw_line(Framebuffer& screen, Point a, Point b, Ink ink);

// The same lines drawn as a machine whose word is `Word` draws them (DOS's is 16
// bits), on this machine's screen: for the tests, which hold every machine's drawing
// to the one rule above.
template <std::unsigned_integral Word>
void draw_line_in_words(Framebuffer& screen, Point a, Point b, Ink ink);

extern template void draw_line_in_words<std::uint16_t>(Framebuffer&, Point, Point, Ink);
extern template void draw_line_in_words<std::uint32_t>(Framebuffer&, Point, Point, Ink);

}  // namespace linetrail::graphics
