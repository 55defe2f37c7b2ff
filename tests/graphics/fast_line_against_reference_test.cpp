// The fast path against the reference: draw_line, whose shortcuts (8-byte windows
// read and written whole, blocks of rows sharing one window, clipping once to the
// visible steps) are its own, against draw_line_reference, the rule one pixel at a
// time, compared over every pixel of the screen and the guard bytes. First lines of
// every kind and the cases the shortcuts treat specially, then seeded random lists of
// segments compared after every line. That the reference keeps the rule is shown by
// hand in line_rule_hand_worked_test.cpp.
//
// Every case is drawn in each word the rasteriser draws in: this machine's, with its
// block paths, and the narrower words of other machines (DOS's 16 bits), whose paths
// are the same source without the blocks.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <utility>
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

struct Drawer {
    const char* word;
    void (*draw)(Framebuffer&, Point, Point, Ink);
};
constexpr Drawer DRAWERS[] = {
    {"the machine's word", &draw_line},
    {"16-bit words", &draw_line_in_words<std::uint16_t>},
    {"32-bit words", &draw_line_in_words<std::uint32_t>},
};

std::string describe(Point a, Point b, Ink ink) {
    std::ostringstream text;
    text << (ink == Ink::Lit ? "lit" : "dark") << " line (" << a.x << ", " << a.y << ") -> (" << b.x
         << ", " << b.y << ")";
    return text.str();
}

// Draws the line in each word on a copy of `background` and compares every pixel,
// and the guard bytes, with the reference's drawing of it on the same background.
::testing::AssertionResult same_pixels(const Framebuffer& background, Point a, Point b, Ink ink) {
    const testing::Line line{a, b, ink};
    const Framebuffer reference = testing::reference_screen({&line, 1}, background);
    for (const Drawer& drawer : DRAWERS) {
        Framebuffer fast = background;
        drawer.draw(fast, a, b, ink);
        ::testing::AssertionResult result = testing::same_screen(fast, reference);
        if (!result) {
            return result << " (" << describe(a, b, ink) << ", in " << drawer.word << ")";
        }
    }
    return ::testing::AssertionSuccess();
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

// ---------------------------------------------------------------------------------
// Lines of every kind, and the cases the shortcuts treat specially: both ends in
// either order, lit on a dark screen, dark on a lit one and both on a pattern.

struct LineCase {
    const char* what;
    Point a, b;
};

TEST(LineRasteriser, MatchesTheReferenceInEveryDirection) {
    const Point centre{360, 174};
    std::vector<LineCase> cases{
        {"single point", centre, centre},
        {"single point in the corner", {719, 347}, {719, 347}},
        {"horizontal", {3, 10}, {716, 10}},
        {"vertical", {5, 1}, {5, 346}},
        {"whole top row", {0, 0}, {719, 0}},
        {"whole left column", {0, 0}, {0, 347}},
        {"diagonal down-right", {10, 10}, {300, 300}},
        {"diagonal up-right", {10, 300}, {300, 10}},
        {"two pixels", {7, 7}, {8, 7}},
        {"two pixels diagonal", {7, 7}, {8, 8}},
    };
    // Shallow and steep lines in all eight octants, each from the centre outwards.
    for (const Point delta :
         {Point{300, 37}, Point{37, 170}, Point{-300, 37}, Point{-37, 170}, Point{300, -37},
          Point{37, -170}, Point{-300, -37}, Point{-37, -170}, Point{7, 3}, Point{-3, 7}}) {
        cases.push_back({"octant", centre, {centre.x + delta.x, centre.y + delta.y}});
    }
    for (const LineCase& c : cases) {
        EXPECT_TRUE(same_pixels_every_way(c.a, c.b)) << c.what;
    }
}

TEST(LineRasteriser, ClipsLinesReachingOffTheScreenWithoutMovingThem) {
    const std::vector<LineCase> cases{
        {"starts left of the screen", {-50, 100}, {200, 150}},
        {"ends below the screen", {300, 200}, {350, 700}},
        {"crosses the whole screen", {-1000, -400}, {1719, 747}},
        {"entirely off, to the right", {720, 0}, {2000, 347}},
        {"entirely off, above", {0, -1}, {719, -300}},
        {"passes by a corner", {700, -30}, {760, 30}},
        {"extreme corners", {MIN16, MIN16}, {MAX16, MAX16}},
        {"extreme, across", {MIN16, MAX16}, {MAX16, MIN16}},
        {"extreme horizontal through row 0", {MIN16, 0}, {MAX16, 0}},
        {"extreme vertical through column 719", {719, MIN16}, {719, MAX16}},
        {"steep from far below", {360, MAX16}, {350, -5}},
        {"single point off screen", {MIN16, MAX16}, {MIN16, MAX16}},
        {"from the far left edge to inside", {MIN16, 174}, {10, 175}},
    };
    for (const LineCase& c : cases) {
        EXPECT_TRUE(same_pixels_every_way(c.a, c.b)) << c.what;
    }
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

// ---------------------------------------------------------------------------------
// Seeded random segment lists, the screens compared after every line.

struct Segment {
    Point a;
    Point b;
    Ink ink = Ink::Lit;
};

// Draws the segments in order on a screen for each word and on the reference's, and
// compares them after every line.
void expect_same_as_reference(const std::vector<Segment>& segments, const std::string& label) {
    std::array<Framebuffer, std::size(DRAWERS)> actual;
    Framebuffer expected;
    for (std::size_t i = 0; i < segments.size(); ++i) {
        const Segment& segment = segments[i];
        draw_line_reference(expected, segment.a, segment.b, segment.ink);
        for (std::size_t d = 0; d < actual.size(); ++d) {
            DRAWERS[d].draw(actual[d], segment.a, segment.b, segment.ink);
            ASSERT_TRUE(testing::same_screen(actual[d], expected))
                << label << ", segment " << i << ": " << describe(segment.a, segment.b, segment.ink)
                << ", in " << DRAWERS[d].word;
        }
    }
}

// Coordinates of several kinds: on the screen, just around its edges, anywhere an
// int16 reaches, and the int16 extremes.
int random_coordinate(std::mt19937_64& random, int size) {
    switch (std::uniform_int_distribution<int>(0, 5)(random)) {
        case 0:
        case 1:
            return std::uniform_int_distribution<int>(0, size - 1)(random);
        case 2:
            return std::uniform_int_distribution<int>(-40, size + 40)(random);
        case 3: {
            static constexpr int EXTREMES[] = {-32768, -32767, 32766, 32767};
            return EXTREMES[std::uniform_int_distribution<int>(0, 3)(random)];
        }
        default:
            return std::uniform_int_distribution<int>(-32768, 32767)(random);
    }
}

Point random_point(std::mt19937_64& random) {
    return {random_coordinate(random, Framebuffer::WIDTH),
            random_coordinate(random, Framebuffer::HEIGHT)};
}

std::vector<Segment> random_segments(std::uint64_t seed, std::size_t count) {
    std::mt19937_64 random(seed);
    std::vector<Segment> segments;
    segments.reserve(count);
    Point previous = random_point(random);
    for (std::size_t i = 0; i < count; ++i) {
        Segment segment;
        switch (std::uniform_int_distribution<int>(0, 3)(random)) {
            case 0:  // a short line near the last end: steep, shallow, diagonal or a point
                segment.a = previous;
                segment.b = {previous.x + std::uniform_int_distribution<int>(-3, 3)(random),
                             previous.y + std::uniform_int_distribution<int>(-3, 3)(random)};
                break;
            case 1:  // an exact diagonal
                segment.a = random_point(random);
                segment.b = segment.a;
                {
                    const int length = std::uniform_int_distribution<int>(-800, 800)(random);
                    const int sign = std::uniform_int_distribution<int>(0, 1)(random) != 0 ? 1 : -1;
                    segment.b.x = std::clamp(segment.a.x + length, -32768, 32767);
                    segment.b.y = std::clamp(segment.a.y + sign * length, -32768, 32767);
                }
                break;
            default:
                segment.a = random_point(random);
                segment.b = random_point(random);
                break;
        }
        // Mostly lit, with enough dark lines to erase parts of earlier ones.
        segment.ink = std::uniform_int_distribution<int>(0, 3)(random) == 0 ? Ink::Dark : Ink::Lit;
        previous = segment.b;
        segments.push_back(segment);
    }
    return segments;
}

TEST(LineRasteriserProperty, RandomSegmentListsMatchTheRule) {
    constexpr std::uint64_t LISTS = 150;
    constexpr std::size_t SEGMENTS_PER_LIST = 60;
    for (std::uint64_t seed = 1; seed <= LISTS; ++seed) {
        expect_same_as_reference(random_segments(seed, SEGMENTS_PER_LIST),
                                 "random list with seed " + std::to_string(seed));
        if (HasFatalFailure()) {
            return;
        }
    }
}

TEST(LineRasteriserProperty, EveryLineMatchesTheRuleReversedAndErased) {
    // Each random segment drawn lit, then erased from its other end, must leave the
    // same screens as the rule, ending blank.
    std::vector<Segment> segments;
    for (const Segment& segment : random_segments(9001, 400)) {
        segments.push_back({segment.a, segment.b, Ink::Lit});
        segments.push_back({segment.b, segment.a, Ink::Dark});
    }
    expect_same_as_reference(segments, "drawn and erased in reverse");
    Framebuffer blank;
    Framebuffer drawn;
    for (const Segment& segment : segments) {
        draw_line(drawn, segment.a, segment.b, segment.ink);
    }
    EXPECT_TRUE(testing::same_screen(drawn, blank));
}

TEST(LineRasteriserProperty, ClippedLinesAtTheScreenEdgesMatchTheRule) {
    // Lines crossing or grazing each edge and corner, and lines lying wholly off it,
    // including zero-length ones beside every edge.
    const std::vector<Segment> segments = {
        {{-32768, -32768}, {32767, 32767}},
        {{-32768, 32767}, {32767, -32768}},
        {{-32768, 0}, {32767, 347}},
        {{-1, -1}, {720, 348}},
        {{-1, 348}, {720, -1}},
        {{-5, 100}, {-5, 100}},
        {{724, 100}, {724, 100}},
        {{100, -3}, {100, -3}},
        {{100, 350}, {100, 350}},
        {{-32768, -32768}, {-32768, -32768}},
        {{32767, 32767}, {32767, 32767}},
        {{-100, -1}, {820, -1}},
        {{-100, 348}, {820, 348}},
        {{-1, -100}, {-1, 500}},
        {{720, -100}, {720, 500}},
        {{0, 0}, {0, 0}},
        {{719, 347}, {719, 347}},
        {{-10, -10}, {10, 10}},
        {{710, 338}, {730, 358}},
        {{-32768, 173}, {32767, 174}},
        {{359, -32768}, {360, 32767}},
        {{-32768, -32767}, {32767, 32766}},
        {{-20000, 30000}, {30000, -20000}},
        {{0, 347}, {719, 0}},
        {{-32768, 5}, {-32767, -32768}},
        {{32767, 0}, {-32768, 1}},
    };
    expect_same_as_reference(segments, "edge cases");
}

}  // namespace
}  // namespace linetrail::graphics
