#include "graphics/frame_diff.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <random>
#include <utility>
#include <vector>

#include "graphics/line_rasteriser.h"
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

// Every differing pixel lies in one of the rectangles, every rectangle is on the
// screen, and each edge of each holds a differing pixel (none is wider or taller than
// what it covers needs).
::testing::AssertionResult covers_tightly(const Framebuffer& before, const Framebuffer& after,
                                          const std::vector<Rect>& rects) {
    const auto differs = [&](int x, int y) { return before.lit(x, y) != after.lit(x, y); };
    for (int y = 0; y < Framebuffer::HEIGHT; ++y) {
        for (int x = 0; x < Framebuffer::WIDTH; ++x) {
            if (differs(x, y) && std::none_of(rects.begin(), rects.end(), [&](const Rect& r) {
                    return x >= r.x && x < r.right() && y >= r.y && y < r.bottom();
                })) {
                return ::testing::AssertionFailure() << x << "," << y << " is in no rectangle";
            }
        }
    }
    for (const Rect& r : rects) {
        if (r.empty() || intersected(r, Framebuffer::BOUNDS) != r) {
            return ::testing::AssertionFailure()
                   << ::testing::PrintToString(r) << " is off the screen";
        }
        bool left = false;
        bool right = false;
        bool top = false;
        bool bottom = false;
        for (int y = r.y; y < r.bottom(); ++y) {
            left = left || differs(r.x, y);
            right = right || differs(r.right() - 1, y);
        }
        for (int x = r.x; x < r.right(); ++x) {
            top = top || differs(x, r.y);
            bottom = bottom || differs(x, r.bottom() - 1);
        }
        if (!(left && right && top && bottom)) {
            return ::testing::AssertionFailure()
                   << ::testing::PrintToString(r) << " has an edge with no change on it";
        }
    }
    return ::testing::AssertionSuccess();
}

std::int64_t total_area(const std::vector<Rect>& rects) {
    std::int64_t area = 0;
    for (const Rect& r : rects) {
        area += std::int64_t{r.width} * r.height;
    }
    return area;
}

TEST(ChangedRects, CoverEveryChangeTightlyOnARunsSteps) {
    std::mt19937 random(4242);  // NOLINT(cert-msc32-c,cert-msc51-cpp): reproducible lines
    std::uniform_int_distribution<int> x(0, Framebuffer::WIDTH - 1);
    std::uniform_int_distribution<int> y(0, Framebuffer::HEIGHT - 1);
    Framebuffer screen;
    std::vector<Rect> rects;
    for (int step = 0; step < 60; ++step) {
        const Framebuffer before = screen;
        // One to four segments a frame, drawn and erased, some off the screen's edge.
        for (int i = 0; i <= step % 4; ++i) {
            draw_line(screen, {x(random) - 20, y(random)}, {x(random), y(random) + 20},
                      (step + i) % 3 == 0 ? Ink::Dark : Ink::Lit);
        }
        for (const int join_cost : {0, 500, 1'000'000}) {
            changed_rects(before, screen, join_cost, rects);
            ASSERT_TRUE(covers_tightly(before, screen, rects))
                << "step " << step << ", joining at " << join_cost;
            EXPECT_EQ(rects.empty(), before == screen);
        }
    }
    changed_rects(screen, screen, 0, rects);
    EXPECT_TRUE(rects.empty()) << "equal screens";
}

TEST(ChangedRects, ADrawnAndAnErasedSegmentCostAboutThemselvesNotTheSpaceBetween) {
    Framebuffer before;
    draw_line(before, {600, 300}, {700, 340}, Ink::Lit);
    Framebuffer after = before;
    draw_line(after, {600, 300}, {700, 340}, Ink::Dark);
    draw_line(after, {10, 10}, {60, 200}, Ink::Lit);
    std::vector<Rect> rects;
    changed_rects(before, after, 0, rects);
    ASSERT_TRUE(covers_tightly(before, after, rects));
    const Rect box = *changed_rect(before, after);
    EXPECT_LT(total_area(rects) * 10, std::int64_t{box.width} * box.height)
        << "the rectangles hold more than a tenth of the bounding box";
    // Joined freely, the rectangles of one segment become one, and the two stay apart.
    changed_rects(before, after, 1'000'000, rects);
    ASSERT_TRUE(covers_tightly(before, after, rects));
    EXPECT_EQ(rects.size(), 2U);
    EXPECT_LT(total_area(rects), std::int64_t{box.width} * box.height / 2);
}

}  // namespace
}  // namespace linetrail::graphics
