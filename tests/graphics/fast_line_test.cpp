// The fast rasteriser against the plain per-pixel one, over every pixel of the
// screen, on the cases its shortcuts treat specially.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "graphics/framebuffer.h"
#include "graphics/line_rasteriser.h"
#include "graphics/reference_line.h"
#include "line_oracle.h"

namespace linetrail::graphics {
namespace {

constexpr int W = Framebuffer::WIDTH;
constexpr int H = Framebuffer::HEIGHT;
constexpr int MIN16 = std::numeric_limits<std::int16_t>::min();
constexpr int MAX16 = std::numeric_limits<std::int16_t>::max();

std::string describe(Point a, Point b, Ink ink) {
    std::ostringstream text;
    text << (ink == Ink::Lit ? "lit" : "dark") << " line (" << a.x << ", " << a.y << ") -> (" << b.x
         << ", " << b.y << ")";
    return text.str();
}

// Draws the line with draw_line on a copy of `background` and compares every pixel,
// and the guard bytes, with the reference's drawing of it on the same background.
::testing::AssertionResult same_pixels(const Framebuffer& background, Point a, Point b, Ink ink) {
    Framebuffer fast = background;
    draw_line(fast, a, b, ink);
    const testing::Line line{a, b, ink};
    ::testing::AssertionResult result =
        testing::same_screen(fast, testing::reference_screen({&line, 1}, background));
    if (!result) {
        result << " (" << describe(a, b, ink) << ")";
    }
    return result;
}

// Both orders of the ends, in both inks: lit on a dark screen, dark on a lit one
// (where erasing must clear exactly the line's pixels), and both on a pattern.
::testing::AssertionResult same_pixels_every_way(Point a, Point b) {
    static const Framebuffer dark;
    static const Framebuffer lit = [] {
        Framebuffer screen;
        for (int y = 0; y < H; ++y) {
            for (int x = 0; x < W; ++x) {
                screen.set(x, y, true);
            }
        }
        return screen;
    }();
    static const Framebuffer pattern = [] {
        Framebuffer screen;
        std::mt19937 bits(7);
        for (int y = 0; y < H; ++y) {
            for (int x = 0; x < W; ++x) {
                screen.set(x, y, (bits() & 1U) != 0);
            }
        }
        return screen;
    }();
    for (const auto& [from, to] : {std::pair{a, b}, std::pair{b, a}}) {
        for (const auto& [background, ink] :
             {std::pair{&dark, Ink::Lit}, std::pair{&lit, Ink::Dark}, std::pair{&pattern, Ink::Lit},
              std::pair{&pattern, Ink::Dark}}) {
            auto result = same_pixels(*background, from, to, ink);
            if (!result) {
                return result;
            }
        }
    }
    return ::testing::AssertionSuccess();
}

TEST(FastLine, OnePixelLinesAtEveryBitOfAByteAndAtTheCorners) {
    std::vector<Point> points;
    points.reserve(28);
    for (int x = 0; x < 24; ++x) {
        points.push_back({x, 5});
    }
    for (const Point corner :
         {Point{0, 0}, Point{W - 1, 0}, Point{0, H - 1}, Point{W - 1, H - 1}}) {
        points.push_back(corner);
    }
    for (const Point p : points) {
        EXPECT_TRUE(same_pixels_every_way(p, p));
    }
}

TEST(FastLine, PointsOffTheScreenDrawNothing) {
    // Both rasterisers: a one-pixel line beside the screen once lit a pixel of
    // another row, or a byte past the end of the buffer.
    for (const Point p : {Point{MIN16, 100}, Point{MAX16, H - 1}, Point{-1, 0}, Point{W, H - 1},
                          Point{5, -1}, Point{5, H}, Point{MAX16, MAX16}}) {
        for (const auto draw : {&draw_line, &draw_line_reference}) {
            Framebuffer screen;
            draw(screen, p, p, Ink::Lit);
            EXPECT_EQ(screen.lit_count(), 0U) << "(" << p.x << ", " << p.y << ")";
            EXPECT_TRUE(screen.guards_intact()) << "(" << p.x << ", " << p.y << ")";
        }
    }
}

TEST(FastLine, HorizontalRunsCrossingByteBoundaries) {
    // Every start bit and every length up to well past one eight-byte access, at the
    // left edge, in the middle, and ending at the right edge of a row.
    for (int start = 0; start < 8; ++start) {
        for (int length = 1; length <= 140; ++length) {
            EXPECT_TRUE(same_pixels_every_way({start, 3}, {start + length - 1, 3}));
            EXPECT_TRUE(same_pixels_every_way({300 + start, 100}, {300 + start + length - 1, 100}));
            EXPECT_TRUE(same_pixels_every_way({W - start - length, H - 1}, {W - 1 - start, H - 1}));
        }
    }
    EXPECT_TRUE(same_pixels_every_way({0, 200}, {W - 1, 200}));
}

TEST(FastLine, VerticalLinesAtEveryBitOfAByte) {
    for (int x = 0; x < 16; ++x) {
        EXPECT_TRUE(same_pixels_every_way({x, 0}, {x, H - 1}));
        EXPECT_TRUE(same_pixels_every_way({W - 1 - x, 10}, {W - 1 - x, 11}));
    }
}

TEST(FastLine, ExactDiagonalsInAllFourDirections) {
    for (int length = 1; length <= 40; ++length) {
        for (const Point start : {Point{0, 0}, Point{357, 171}, Point{W - 1, H - 1}}) {
            for (const int sx : {-1, 1}) {
                for (const int sy : {-1, 1}) {
                    EXPECT_TRUE(same_pixels_every_way(
                        start, {start.x + sx * length, start.y + sy * length}));
                }
            }
        }
    }
    EXPECT_TRUE(same_pixels_every_way({0, 0}, {H - 1, H - 1}));
    EXPECT_TRUE(same_pixels_every_way({W - 1, 0}, {W - H, H - 1}));
}

TEST(FastLine, EverySlopeOfEveryOctantFromAFewCentres) {
    // All ends within 48 pixels: every octant, both orders, every rounding tie of
    // short lines, at centres with different bit offsets.
    for (const Point centre : {Point{100, 100}, Point{363, 170}, Point{677, 301}}) {
        for (int dy = -48; dy <= 48; ++dy) {
            for (int dx = -48; dx <= 48; ++dx) {
                ASSERT_TRUE(
                    same_pixels(Framebuffer{}, centre, {centre.x + dx, centre.y + dy}, Ink::Lit));
            }
        }
    }
}

TEST(FastLine, LongLinesOfEveryOctantBothWays) {
    struct Case {
        Point a;
        Point b;
    };
    const std::vector<Case> cases = {
        {{10, 20}, {700, 21}}, {{10, 20}, {700, 340}}, {{10, 340}, {700, 20}},
        {{10, 340}, {709, 0}}, {{5, 0}, {6, 347}},     {{5, 0}, {300, 347}},
        {{300, 0}, {5, 347}},  {{0, 0}, {719, 347}},   {{0, 347}, {719, 0}},
        {{0, 1}, {719, 0}},    {{0, 0}, {719, 1}},     {{1, 0}, {0, 347}},
        {{0, 0}, {347, 347}},  {{13, 7}, {718, 353}},  {{719, 0}, {0, 346}},
        {{100, 3}, {60, 340}}, {{100, 340}, {60, 3}},  {{2, 2}, {702, 9}},
    };
    for (const Case& line : cases) {
        EXPECT_TRUE(same_pixels_every_way(line.a, line.b));
    }
}

TEST(FastLine, ClippingKeepsThePixelsOfTheWholeLine) {
    // Ends far outside the screen, at the limits of the registers, must give exactly
    // the visible part of the unclipped line.
    const std::vector<Point> far = {
        {MIN16, MIN16}, {MAX16, MAX16}, {MIN16, MAX16}, {MAX16, MIN16}, {MIN16, 0},
        {MAX16, 0},     {0, MIN16},     {0, MAX16},     {MIN16, 100},   {MAX16, 200},
        {300, MIN16},   {400, MAX16},   {-1, -1},       {W, H},         {-1, H},
        {W, -1},        {-50, 170},     {770, 170},     {360, -30},     {360, 400},
    };
    const std::vector<Point> near = {{0, 0}, {W - 1, H - 1}, {360, 174}, {5, 340}, {715, 2}};
    for (const Point a : far) {
        for (const Point b : far) {
            EXPECT_TRUE(same_pixels_every_way(a, b));
        }
        for (const Point b : near) {
            EXPECT_TRUE(same_pixels_every_way(a, b));
        }
    }
}

TEST(FastLine, LinesThatOnlyGrazeTheScreen) {
    // Lines whose visible part is a single pixel or a single run at an edge or a
    // corner, and lines passing just outside one.
    const std::vector<std::pair<Point, Point>> cases = {
        {{-10, 10}, {10, -10}},
        {{-10, 9}, {9, -10}},
        {{-11, 10}, {10, -11}},
        {{W - 11, -1}, {W + 9, 19}},
        {{W + 10, H - 11}, {W - 10, H + 9}},
        {{-5, -1}, {W + 5, -1}},
        {{-5, H}, {W + 5, H}},
        {{-1, -5}, {-1, H + 5}},
        {{-300, 0}, {W + 300, 1}},
        {{W, -300}, {W - 1, H + 300}},
        {{-2, -1}, {2, 1}},
        {{MIN16, -1}, {MAX16, 1}},
        {{-1, MIN16}, {1, MAX16}},
    };
    for (const auto& [a, b] : cases) {
        EXPECT_TRUE(same_pixels_every_way(a, b));
    }
}

TEST(FastLine, RowCountsAndRunLengthsAroundTheBlocksOfRows) {
    // Lines of 1 to 60 rows with runs up to 64 pixels long, around the row counts
    // where rows start to go in fixed blocks of each size (with a last block
    // overlapping the one before it) and the longest runs each size of block takes;
    // at the left edge, mid-screen, and where the runs end in the rightmost bytes of
    // their rows, whose windows reach past the row (past the screen, from the first
    // and last rows); both ways, both inks.
    for (const int rows : {1,  2,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14,
                           18, 19, 20, 21, 24, 25, 26, 37, 38, 39, 40, 58, 60}) {
        const int rise = std::max(rows - 1, 1);
        for (int run = rise; run <= 64 * rise && run < W; run += 1 + run / 12) {
            for (const int x : {0, 3, 333, W - 1 - run}) {
                const int y = 150;
                EXPECT_TRUE(same_pixels_every_way({x, y}, {x + run, y + rows - 1}));
                EXPECT_TRUE(same_pixels_every_way({x, y}, {x + run, y - (rows - 1)}));
                EXPECT_TRUE(same_pixels_every_way({x, H - rows}, {x + run, H - 1}));
                EXPECT_TRUE(same_pixels_every_way({x, rows - 1}, {x + run, 0}));
            }
        }
    }
}

TEST(FastLine, SlopesAtTheLimitOfEachBlockSizeAndOfBlocks) {
    // x-major lines go in blocks of 19, 11, 8, 5, 3, 2 or 1 rows through one 8-byte
    // window whose first run may start seven pixels into it, so a block of ROWS rows
    // takes runs of at most 57 / ROWS pixels (run <= (57 / ROWS) rise), and lines
    // with longer runs (run > 57 rise) go a row at a time. Slopes on both sides of
    // each limit, with rows for one block and for blocks and an overlapping last
    // block, starting at every pixel of a byte, at the left edge and the right.
    for (const int rows : {19, 11, 8, 5, 3, 2, 1}) {
        const int longest_run = 57 / rows;
        for (const int rise : {rows, rows + 1, 2 * rows + 1}) {
            for (int run = longest_run * rise - 1; run <= (longest_run + 1) * rise + 1; ++run) {
                for (int x = 0; x < 8; ++x) {
                    for (const int left : {x, W - 1 - run - x}) {
                        EXPECT_TRUE(same_pixels_every_way({left, 100}, {left + run, 100 + rise}));
                        EXPECT_TRUE(same_pixels_every_way({left, 300}, {left + run, 300 - rise}));
                    }
                }
            }
        }
    }
}

TEST(FastLine, SteepLinesAroundTheBlocksOfRows) {
    // Lines of more rows than columns, around the row counts where rows go in fixed
    // blocks (with a last block overlapping the one before it), as steep as vertical and
    // as shallow as a column a row; starting at every bit of a byte at both edges and
    // mid-screen, so that the window of a block sits at each edge of its row; both
    // ways, both inks. Also around the most rows one window can hold, 57: their
    // pixels span up to 56 columns beyond a first one up to seven pixels into it.
    for (const int rows :
         {2, 3, 22, 23, 24, 25, 26, 47, 48, 49, 50, 57, 58, 59, 60, 71, 72, 73, 200, H}) {
        for (const int columns : {0, 1, 2, rows / 3, rows / 2, rows - 2}) {
            if (columns >= rows) {
                continue;
            }
            for (const int x :
                 {0,     1,     2,     3,     4,     5,     6,     7,    8,      9,
                  356,   357,   358,   359,   360,   361,   362,   363,  W - 10, W - 9,
                  W - 8, W - 7, W - 6, W - 5, W - 4, W - 3, W - 2, W - 1}) {
                const int top = H - rows;
                for (const int towards : {-1, 1}) {
                    const int end = x + towards * columns;
                    if (end >= 0 && end < W) {
                        EXPECT_TRUE(same_pixels_every_way({x, top}, {end, H - 1}));
                    }
                }
            }
        }
    }
}

TEST(FastLine, RandomLinesOnAndOffTheScreen) {
    std::mt19937 random(20251222);
    std::uniform_int_distribution<int> on_x(0, W - 1);
    std::uniform_int_distribution<int> on_y(0, H - 1);
    std::uniform_int_distribution<int> near_x(-200, W + 200);
    std::uniform_int_distribution<int> near_y(-200, H + 200);
    std::uniform_int_distribution<int> any(MIN16, MAX16);
    for (int i = 0; i < 3000; ++i) {
        ASSERT_TRUE(same_pixels(Framebuffer{}, {on_x(random), on_y(random)},
                                {on_x(random), on_y(random)}, Ink::Lit));
        ASSERT_TRUE(same_pixels(Framebuffer{}, {near_x(random), near_y(random)},
                                {near_x(random), near_y(random)}, Ink::Lit));
    }
    for (int i = 0; i < 300; ++i) {
        ASSERT_TRUE(same_pixels(Framebuffer{}, {any(random), any(random)},
                                {near_x(random), near_y(random)}, Ink::Lit));
        ASSERT_TRUE(same_pixels(Framebuffer{}, {any(random), any(random)},
                                {any(random), any(random)}, Ink::Lit));
    }
}

}  // namespace
}  // namespace linetrail::graphics
