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

}  // namespace
}  // namespace linetrail::terminal
