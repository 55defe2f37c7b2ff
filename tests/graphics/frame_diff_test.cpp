#include "graphics/frame_diff.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <utility>
#include <vector>

#include "graphics_printers.h"

namespace linetrail::graphics {
namespace {

// The bounding box of the differing pixels, pixel by pixel.
std::optional<Rect> bounding_box_of_changes(const Framebuffer& before, const Framebuffer& after) {
    int left = Framebuffer::WIDTH;
    int top = Framebuffer::HEIGHT;
    int right = -1;
    int bottom = -1;
    for (int y = 0; y < Framebuffer::HEIGHT; ++y) {
        for (int x = 0; x < Framebuffer::WIDTH; ++x) {
            if (before.lit(x, y) != after.lit(x, y)) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    if (right < 0) {
        return std::nullopt;
    }
    return Rect{left, top, right - left + 1, bottom - top + 1};
}

struct DiffCase {
    const char* name = "";
    std::vector<std::pair<int, int>> lit_in_both;
    std::vector<std::pair<int, int>> flipped;
    std::optional<Rect> expected;
};

std::ostream& operator<<(std::ostream& out, const DiffCase& c) {
    return out << c.name;
}

class ChangedRectTest : public ::testing::TestWithParam<DiffCase> {};

TEST_P(ChangedRectTest, IsTheSmallestRectangleHoldingEveryChange) {
    const DiffCase& c = GetParam();
    Framebuffer before;
    for (const auto& [x, y] : c.lit_in_both) {
        before.set(x, y, true);
    }
    Framebuffer after = before;
    for (const auto& [x, y] : c.flipped) {
        after.set(x, y, !after.lit(x, y));
    }
    EXPECT_EQ(changed_rect(before, after), c.expected) << c.name;
    // The screens swapped on purpose: the rectangle is the same either way.
    // NOLINTNEXTLINE(readability-suspicious-call-argument)
    EXPECT_EQ(changed_rect(after, before), c.expected) << c.name << ", the other way";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ChangedRectTest,
    ::testing::Values(DiffCase{"equal screens", {{0, 0}, {719, 347}}, {}, std::nullopt},
                      DiffCase{"top-left pixel", {}, {{0, 0}}, Rect{0, 0, 1, 1}},
                      DiffCase{"bottom-right pixel", {}, {{719, 347}}, Rect{719, 347, 1, 1}},
                      DiffCase{"across a byte boundary", {}, {{7, 5}, {8, 5}}, Rect{7, 5, 2, 1}},
                      DiffCase{"last and first bit of neighbouring bytes, first and last row",
                               {},
                               {{15, 0}, {16, 347}},
                               Rect{15, 0, 2, 348}},
                      DiffCase{
                          "scattered", {}, {{100, 10}, {3, 200}, {650, 30}}, Rect{3, 10, 648, 191}},
                      DiffCase{"unchanged lit pixels around a change",
                               {{0, 0}, {719, 347}, {299, 100}, {301, 100}},
                               {{300, 100}},
                               Rect{300, 100, 1, 1}},
                      DiffCase{"a pixel erased", {{42, 43}}, {{42, 43}}, Rect{42, 43, 1, 1}}));

TEST(ChangedRect, MatchesThePixelByPixelBoundingBoxOnRandomScreens) {
    std::mt19937 random(12345);
    std::uniform_int_distribution<int> column(0, Framebuffer::WIDTH - 1);
    std::uniform_int_distribution<int> row(0, Framebuffer::HEIGHT - 1);
    std::uniform_int_distribution<int> count(1, 30);
    for (int trial = 0; trial < 40; ++trial) {
        Framebuffer before;
        for (int i = 0; i < 300; ++i) {
            before.set(column(random), row(random), true);
        }
        Framebuffer after = before;
        for (int i = count(random); i > 0; --i) {
            const int x = column(random);
            const int y = row(random);
            after.set(x, y, !after.lit(x, y));
        }
        EXPECT_EQ(changed_rect(before, after), bounding_box_of_changes(before, after))
            << "trial " << trial;
    }
}

}  // namespace
}  // namespace linetrail::graphics
