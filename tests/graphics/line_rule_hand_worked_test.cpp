// The line rule, hand-worked: small lines whose pixels are worked out on paper from
// the rule in graphics/line_rasteriser.h, drawn by both rasterisers. The fast one is
// compared with the reference everywhere else (fast_line_against_reference_test.cpp);
// here the reference itself is held to the rule, so the two cannot agree on a fault.
#include <gtest/gtest.h>

#include <array>
#include <ostream>
#include <utility>
#include <vector>

#include "graphics/framebuffer.h"
#include "graphics/line_rasteriser.h"
#include "graphics/reference_line.h"
#include "line_oracle.h"

namespace linetrail::graphics {

inline std::ostream& operator<<(std::ostream& out, Point p) {
    return out << "(" << p.x << ", " << p.y << ")";
}

namespace {

using testing::lit_exactly;
using testing::PixelSet;
using testing::reference_pixels;

constexpr int W = Framebuffer::WIDTH;
constexpr int H = Framebuffer::HEIGHT;
constexpr int MIN16 = -32768;
constexpr int MAX16 = 32767;

using Rasteriser = void (*)(Framebuffer&, Point, Point, Ink);
constexpr std::array<std::pair<const char*, Rasteriser>, 2> RASTERISERS = {{
    {"draw_line", &draw_line},
    {"draw_line_reference", &draw_line_reference},
}};

struct WorkedLine {
    const char* what;
    Point a, b;
    PixelSet pixels;  // worked by hand from the rule
};

// Each line drawn both ways round by both rasterisers on a clear screen must light
// exactly its worked pixels.
void expect_worked_pixels(const std::vector<WorkedLine>& lines) {
    for (const WorkedLine& line : lines) {
        for (const auto& [name, draw] : RASTERISERS) {
            for (const auto& [a, b] : {std::pair{line.a, line.b}, std::pair{line.b, line.a}}) {
                Framebuffer screen;
                draw(screen, a, b, Ink::Lit);
                EXPECT_TRUE(lit_exactly(screen, line.pixels))
                    << name << ", " << line.what << ": " << a << " to " << b;
            }
        }
    }
}

TEST(LineRasteriser, RoundsTheIdealLineHalfUpwardsWhicheverEndComesFirst) {
    expect_worked_pixels({
        // y = x / 4 gives 0, 0.25, 0.5, 0.75, 1; the half rounds up.
        {"shallow", {0, 0}, {4, 1}, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 1}}},
        // y = 5 - x / 4 gives 5, 4.75, 4.5, 4.25, 4: the half still rounds up, to 5.
        {"falling", {0, 5}, {4, 4}, {{0, 5}, {1, 5}, {2, 5}, {3, 4}, {4, 4}}},
        // Steep: x = 10 + y / 4 stepped down the rows.
        {"steep", {10, 0}, {11, 4}, {{10, 0}, {10, 1}, {11, 2}, {11, 3}, {11, 4}}},
        // x = 11 - y / 4: 11, 10.75, 10.5, 10.25, 10; the half rounds towards +x.
        {"steep leaning left", {11, 0}, {10, 4}, {{11, 0}, {11, 1}, {11, 2}, {10, 3}, {10, 4}}},
        // |dx| = |dy| is x-major: one pixel a column, each on the diagonal.
        {"exact diagonal", {0, 3}, {3, 0}, {{0, 3}, {1, 2}, {2, 1}, {3, 0}}},
        {"horizontal", {3, 10}, {6, 10}, {{3, 10}, {4, 10}, {5, 10}, {6, 10}}},
        {"a point in the corner", {W - 1, H - 1}, {W - 1, H - 1}, {{W - 1, H - 1}}},
    });
}

TEST(LineRasteriser, ClippingKeepsTheWorkedPixelsOfTheWholeLine) {
    expect_worked_pixels({
        // y = (x + 2) / 4 from x = -2: at x = 0 it is 0.5, which rounds to 1, not to
        // the 0 a line restarted at the edge from its end's row would give.
        {"from left of the screen", {-2, 0}, {2, 1}, {{0, 1}, {1, 1}, {2, 1}}},
        // x = 5 + (y + 3) / 4 from y = -3: 5.75 at row 0, 6 at row 1.
        {"from above the screen", {5, -3}, {6, 1}, {{6, 0}, {6, 1}}},
        // y = 10 + (x - 717) / 4: 10, 10.25, 10.5 on the screen's last three columns.
        {"past the right edge", {W - 3, 10}, {W + 5, 12}, {{W - 3, 10}, {W - 2, 10}, {W - 1, 11}}},
        // y = (x + 32768) / 65535 passes one half at x = -0.5, just left of the
        // screen, so every column of it takes row 1.
        {"across the int16 range",
         {MIN16, 0},
         {MAX16, 1},
         [] {
             PixelSet row;
             for (int x = 0; x < W; ++x) {
                 row.emplace(x, 1);
             }
             return row;
         }()},
        {"wholly off the screen", {W, 0}, {W + 100, H - 1}, {}},
    });
}

TEST(LineRasteriser, ErasingTheSameEndsClearsExactlyWhatWasLit) {
    Framebuffer screen;
    draw_line(screen, {100, 50}, {600, 300}, Ink::Lit);  // stays on screen
    const Framebuffer before = screen;

    draw_line(screen, {350, 0}, {350, 347}, Ink::Lit);  // crosses it
    draw_line(screen, {350, 0}, {350, 347}, Ink::Dark);

    // Everything the crossing line lit is dark again, including the pixels it shared
    // with the line that stays; nothing else changed.
    PixelSet expected;
    const PixelSet first = reference_pixels({100, 50}, {600, 300});
    const PixelSet erased = reference_pixels({350, 0}, {350, 347});
    for (const auto& pixel : first) {
        if (!erased.contains(pixel)) {
            expected.insert(pixel);
        }
    }
    EXPECT_LT(expected.size(), first.size()) << "the lines should share a pixel";
    EXPECT_TRUE(lit_exactly(screen, expected));
    draw_line(screen, {100, 50}, {600, 300}, Ink::Dark);
    EXPECT_EQ(screen.lit_count(), 0U);
    EXPECT_NE(before.lit_count(), 0U);
}

TEST(FastLine, PointsOffTheScreenDrawNothing) {
    // Both rasterisers: a one-pixel line beside the screen once lit a pixel of
    // another row, or a byte past the end of the buffer.
    for (const Point p : {Point{MIN16, 100}, Point{MAX16, H - 1}, Point{-1, 0}, Point{W, H - 1},
                          Point{5, -1}, Point{5, H}, Point{MAX16, MAX16}}) {
        for (const auto& [name, draw] : RASTERISERS) {
            Framebuffer screen;
            draw(screen, p, p, Ink::Lit);
            EXPECT_EQ(screen.lit_count(), 0U) << name << ": " << p;
            EXPECT_TRUE(screen.guards_intact()) << name << ": " << p;
        }
    }
}

}  // namespace
}  // namespace linetrail::graphics
