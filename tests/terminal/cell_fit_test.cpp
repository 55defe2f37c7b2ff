#include "terminal/cell_fit.h"

#include <gtest/gtest.h>

#include <ostream>

namespace linetrail::terminal {
namespace {

using monitor::Aspect;

struct FitCase {
    CellGrid room;
    double cell_aspect;
    Aspect aspect;
    CellGrid expected;
};

// gtest shows a case as what it fits, instead of a dump of its bytes.
void PrintTo(const FitCase& c, std::ostream* out) {
    *out << c.room.columns << "x" << c.room.rows << " cells of aspect " << c.cell_aspect << ", "
         << (c.aspect == Aspect::Monitor ? "monitor" : "square");
}

class Fit : public ::testing::TestWithParam<FitCase> {};

TEST_P(Fit, LargestPictureOfTheRightShape) {
    const FitCase& c = GetParam();
    EXPECT_EQ(fit_picture(c.room, c.cell_aspect, c.aspect), c.expected)
        << "room " << c.room.columns << "x" << c.room.rows;
}

INSTANTIATE_TEST_SUITE_P(
    Rooms, Fit,
    ::testing::Values(
        // Cells twice as tall as wide: a 4:3 picture is 8/3 columns per row.
        FitCase{{80, 23}, 0.5, Aspect::Monitor, {61, 23}},    // limited by height
        FitCase{{100, 39}, 0.5, Aspect::Monitor, {100, 38}},  // by width: 100 * 3 / 8 = 37.5
        FitCase{{240, 66}, 0.5, Aspect::Square, {240, 58}},   // 720:348 is 4.14 columns a row
        FitCase{{80, 23}, 1.0, Aspect::Monitor, {31, 23}},    // square cells
        FitCase{{1, 1}, 0.5, Aspect::Monitor, {1, 1}},        // never less than a cell
        FitCase{{0, 0}, 0.5, Aspect::Square, {1, 1}},
        FitCase{{3, 100}, 0.5, Aspect::Monitor, {3, 1}}));

struct ImageCase {
    const char* terminal;  // whose cells, for the case's name
    CellGrid room;
    graphics::Size cell;
    int row_unit;  // 6 for sixels, 1 for kitty
    ImageFit expected;
};

void PrintTo(const ImageCase& c, std::ostream* out) {
    *out << c.terminal << ", " << c.room.columns << "x" << c.room.rows << " cells of "
         << c.cell.width << "x" << c.cell.height << (c.row_unit > 1 ? ", sixel" : ", kitty");
}

class ImageFitting : public ::testing::TestWithParam<ImageCase> {};

// The image is the largest whole multiple of the screen's 348 rows when that is at
// least 3/4 of the height that fills the room, else that height; in sixel mode the
// height, and the area sent, are whole sixels (6 rows), so a terminal that draws a
// sixel's rows whole keeps within the cells.
TEST_P(ImageFitting, WholeMultipleWhereItFillsMostOfTheRoom) {
    const ImageCase& c = GetParam();
    const ImageFit fit = fit_image(c.room, c.cell, Aspect::Monitor, c.row_unit);
    EXPECT_EQ(fit.scale, c.expected.scale);
    EXPECT_EQ(fit.image, c.expected.image);
    EXPECT_EQ(fit.area, c.expected.area);
    EXPECT_EQ(fit.cells, c.expected.cells);
    // What is sent keeps within the cells, also rounded up to whole units.
    const int units = (fit.area.height + c.row_unit - 1) / c.row_unit;
    EXPECT_LE(units * c.row_unit, fit.cells.rows * c.cell.height);
    EXPECT_LE(fit.image.bottom(), fit.area.height);
    EXPECT_LE(fit.image.right(), fit.area.width);
}

// Rooms are the terminal's size less the prompt's row, within the image limit (sixel
// 1000 x 1000 where the terminal does not say).
INSTANTIATE_TEST_SUITE_P(
    Rooms, ImageFitting,
    ::testing::Values(
        // XTerm as a VT340, 6 x 13 cells: at 80 x 24 less than 348 rows of room; at
        // 160 x 50 twice the rows do not fit and once is 55 % of the room's height, so
        // the image fills the room instead (it was 464 x 348).
        ImageCase{"xterm", {80, 23}, {6, 13}, 6, {{66, 23}, {396, 294}, {2, 0, 392, 294}, 0}},
        ImageCase{"xterm", {160, 49}, {6, 13}, 6, {{142, 49}, {852, 636}, {2, 0, 848, 636}, 0}},
        // kitty, 9 x 18 cells: once (84 % of 414 rows) and twice (79 % of 882).
        ImageCase{"kitty", {80, 23}, {9, 18}, 1, {{52, 20}, {468, 360}, {2, 6, 464, 348}, 1}},
        ImageCase{"kitty", {160, 49}, {9, 18}, 1, {{104, 39}, {936, 702}, {4, 2, 928, 696}, 2}},
        // Konsole, 8 x 17 cells: 21 rows of cells are 357 pixel rows, sent as 354.
        ImageCase{"konsole", {80, 23}, {8, 17}, 6, {{58, 21}, {464, 354}, {0, 3, 464, 348}, 1}},
        ImageCase{"konsole", {160, 49}, {8, 17}, 6, {{116, 41}, {928, 696}, {0, 0, 928, 696}, 2}},
        // 80 columns of Konsole's are 640 pixels: 480 rows fill them, once is 72 %.
        ImageCase{"konsole", {80, 109}, {8, 17}, 6, {{80, 29}, {640, 492}, {0, 6, 640, 480}, 0}},
        // The share's edge: 348 of 464 rows is 3/4 exactly; of 465, less.
        ImageCase{"edge", {100, 29}, {8, 16}, 1, {{58, 22}, {464, 352}, {0, 2, 464, 348}, 1}},
        ImageCase{"edge", {100, 31}, {10, 15}, 1, {{62, 31}, {620, 465}, {0, 0, 620, 465}, 0}},
        // The same room in sixels: 465 rows are 77.5 sixels, the image 462 rows.
        ImageCase{"edge", {100, 31}, {10, 15}, 6, {{62, 31}, {620, 462}, {2, 0, 616, 462}, 0}},
        // 10 x 20 cells: 2 x 348 is 71 % of 975 rows (kitty, no limit)...
        ImageCase{"wide", {130, 49}, {10, 20}, 1, {{130, 49}, {1300, 980}, {0, 2, 1300, 975}, 0}},
        // ... and 93 % of the 750 that sixel's 1000 x 1000 leaves.
        ImageCase{"wide", {100, 50}, {10, 20}, 6, {{93, 35}, {930, 696}, {1, 0, 928, 696}, 2}},
        // Less room than the screen's rows; and no room at all, still a cell.
        ImageCase{"small", {60, 17}, {10, 20}, 6, {{45, 17}, {450, 336}, {1, 0, 448, 336}, 0}},
        ImageCase{"small", {0, 0}, {10, 20}, 6, {{1, 1}, {10, 18}, {1, 6, 8, 6}, 0}}));

}  // namespace
}  // namespace linetrail::terminal
