#include "terminal/changed_bands.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <vector>

#include "graphics_printers.h"

namespace linetrail::terminal {
namespace {

LitMap blank(int width, int height) {
    return LitMap{width, height,
                  std::vector<std::uint8_t>(
                      static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0)};
}

void flip(LitMap& map, int x, int y) {
    auto& pixel = map.pixels[static_cast<std::size_t>(y * map.width + x)];
    pixel = pixel != 0 ? 0 : 1;
}

struct PartCase {
    const char* name;
    std::vector<std::pair<int, int>> flipped;
    graphics::Rect area;
    std::optional<graphics::Rect> expected;
};

TEST(ChangedPart, IsTheSmallestRectangleOfTheAreasChangedPixels) {
    for (const PartCase& c : {
             PartCase{"nothing_changed", {}, {0, 0, 40, 30}, std::nullopt},
             PartCase{"only_outside_the_area", {{2, 2}, {39, 29}}, {5, 5, 20, 20}, std::nullopt},
             PartCase{"one_pixel_at_each_corner_of_the_area",
                      {{5, 5}, {24, 24}},
                      {5, 5, 20, 20},
                      graphics::Rect{5, 5, 20, 20}},
             PartCase{"a_single_pixel", {{17, 9}}, {0, 0, 40, 30}, graphics::Rect{17, 9, 1, 1}},
             PartCase{"the_far_corner_of_the_picture",
                      {{39, 29}, {38, 27}},
                      {30, 20, 50, 50},  // reaching past the picture: cut to it
                      graphics::Rect{38, 27, 2, 3}},
             PartCase{"changes_inside_and_out",
                      {{1, 1}, {12, 20}, {8, 14}, {30, 3}},
                      {6, 10, 10, 12},
                      graphics::Rect{8, 14, 5, 7}},
         }) {
        SCOPED_TRACE(c.name);
        const LitMap before = blank(40, 30);
        LitMap now = before;
        for (const auto& [x, y] : c.flipped) {
            flip(now, x, y);
        }
        EXPECT_EQ(changed_part(before, now, c.area), c.expected);
    }
}

TEST(ChangedBands, ComparingOnlyWhereThePicturesMayDifferFindsTheSameBands) {
    std::mt19937 random(3);
    const graphics::Size cell{8, 16};
    for (int round = 0; round < 20; ++round) {
        const LitMap before = blank(93, 75);  // cells cut at the right and bottom edges
        LitMap now = before;
        const auto where = [&random](int size) { return static_cast<int>(random() % size); };
        const graphics::Rect within{where(60), where(50), 1 + where(33), 1 + where(25)};
        for (int i = 0; i < 12; ++i) {
            flip(now, within.x + where(within.width), within.y + where(within.height));
        }
        for (const BandShape shape : {BandShape::JoinedRows, BandShape::WholeCells}) {
            EXPECT_EQ(changed_bands(before, now, cell, shape, within),
                      changed_bands(before, now, cell, shape, {0, 0, now.width, now.height}))
                << "within " << within.x << "," << within.y << " " << within.width << "x"
                << within.height;
        }
    }
}

}  // namespace
}  // namespace linetrail::terminal
