/*
 * Draws lines straight into a framebuffer with draw_line and checks the result pixel by pixel. One
 * test compares against pixel sets worked out by hand, which pins the rounding rule independently
 * of the reference; the others take their expected pixels from the reference rasteriser. Tables of
 * named cases go through a shared helper that starts from a clear screen for each direction, so no
 * case depends on an earlier one. The erasing test instead builds up a single screen, and there
 * the order of drawing matters.
 */
#include "graphics/line_rasteriser.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <vector>

#include "graphics/framebuffer.h"
#include "line_oracle.h"

namespace linetrail::graphics {

// Kept outside the unnamed namespace so that argument-dependent lookup can find it from inside the
// gtest templates that stream the failure messages.
inline std::ostream& operator<<(std::ostream& out, Point p) {
    return out << "(" << p.x << ", " << p.y << ")";
}

namespace {

using testing::lit_exactly;
using testing::PixelSet;
using testing::reference_pixels;

struct LineCase {
    const char* what;
    Point a, b;
};

// Draws each line both ways round on a clear screen and compares every pixel with
// the reference.
void expect_reference_pixels(const std::vector<LineCase>& cases) {
    for (const LineCase& c : cases) {
        // Swapping the ends must not change a pixel: a rasteriser that rounded relative to its
        // starting end would differ on exact halves.
        for (const auto& [a, b] : {std::pair{c.a, c.b}, std::pair{c.b, c.a}}) {
            Framebuffer screen;
            draw_line(screen, a, b, Ink::Lit);
            const testing::Line line{a, b, Ink::Lit};
            EXPECT_TRUE(testing::same_screen(screen, testing::reference_screen({&line, 1})))
                << c.what << ": " << a << " to " << b;
        }
    }
}

TEST(LineRasteriser, RoundsTheIdealLineHalfUpwardsWhicheverEndComesFirst) {
    // Worked by hand: y = x / 4 gives 0, 0.25, 0.5, 0.75, 1; the half rounds up.
    const PixelSet shallow{{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 1}};
    // y = 5 - x / 4 gives 5, 4.75, 4.5, 4.25, 4: the half still rounds up, to 5.
    const PixelSet falling{{0, 5}, {1, 5}, {2, 5}, {3, 4}, {4, 4}};
    // Steep: x = y / 4 stepped down the rows.
    const PixelSet steep{{10, 0}, {10, 1}, {11, 2}, {11, 3}, {11, 4}};
    struct Case {
        Point a, b;
        // A reference, so the sets above must outlive the cases; each set serves both orders of
        // its ends.
        const PixelSet& pixels;
    };
    for (const Case& c : {Case{{0, 0}, {4, 1}, shallow}, Case{{4, 1}, {0, 0}, shallow},
                          Case{{0, 5}, {4, 4}, falling}, Case{{4, 4}, {0, 5}, falling},
                          Case{{10, 0}, {11, 4}, steep}, Case{{11, 4}, {10, 0}, steep}}) {
        // For the steep pair, row 2 is the tie: x = 10 + 2 / 4 = 10.5, which must give column 11
        // whether the line is drawn down or up.
        Framebuffer screen;
        draw_line(screen, c.a, c.b, Ink::Lit);
        EXPECT_TRUE(lit_exactly(screen, c.pixels)) << c.a << " to " << c.b;
    }
}

TEST(LineRasteriser, MatchesTheReferenceInEveryDirection) {
    // Central enough that every octant line stays on the screen: 360 plus or minus 300 gives
    // columns 60 to 660, and 174 plus or minus 170 gives rows 4 to 344.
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
    expect_reference_pixels(cases);
}

TEST(LineRasteriser, ErasingTheSameEndsClearsExactlyWhatWasLit) {
    Framebuffer screen;
    draw_line(screen, {100, 50}, {600, 300}, Ink::Lit);  // stays on screen
    // Kept for the last check, which shows that the first line had lit something and the final
    // blank screen was not blank all along.
    const Framebuffer before = screen;

    // The first line falls one row every two columns, so at column 350 it is at row 50 + 250 / 2 =
    // 175, and (350, 175) is the one pixel both lines light.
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
    // Without a shared pixel the test would not show that erasing clears pixels another line had
    // lit.
    EXPECT_LT(expected.size(), first.size()) << "the lines should share a pixel";
    EXPECT_TRUE(lit_exactly(screen, expected));
    // The shared pixel is already dark and must stay so. Ink sets or clears and does not toggle;
    // toggling would light it again here.
    draw_line(screen, {100, 50}, {600, 300}, Ink::Dark);
    EXPECT_EQ(screen.lit_count(), 0U);
    EXPECT_NE(before.lit_count(), 0U);
}

TEST(LineRasteriser, ClipsLinesReachingOffTheScreenWithoutMovingThem) {
    constexpr int MIN = -32768;
    constexpr int MAX = 32767;
    // Clipping must keep the slope of the whole line. From (-32768, 174) to (10, 175) the halfway
    // point is at x = -16379, so every visible column, 0 to 10, is already on row 175; restarting
    // the line at the left edge on row 174 would put a step on the screen. The corner case follows
    // y = x - 730 and reaches row 0 only at column 730, so it lights nothing.
    const std::vector<LineCase> cases{
        {"starts left of the screen", {-50, 100}, {200, 150}},
        {"ends below the screen", {300, 200}, {350, 700}},
        {"crosses the whole screen", {-1000, -400}, {1719, 747}},
        {"entirely off, to the right", {720, 0}, {2000, 347}},
        {"entirely off, above", {0, -1}, {719, -300}},
        {"passes by a corner", {700, -30}, {760, 30}},
        {"extreme corners", {MIN, MIN}, {MAX, MAX}},
        {"extreme, across", {MIN, MAX}, {MAX, MIN}},
        {"extreme horizontal through row 0", {MIN, 0}, {MAX, 0}},
        {"extreme vertical through column 719", {719, MIN}, {719, MAX}},
        {"steep from far below", {360, MAX}, {350, -5}},
        {"single point off screen", {MIN, MAX}, {MIN, MAX}},
        {"from the far left edge to inside", {MIN, 174}, {10, 175}},
    };
    expect_reference_pixels(cases);
}

}  // namespace
}  // namespace linetrail::graphics
