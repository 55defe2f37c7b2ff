#include "terminal/lit_map.h"

#include <gtest/gtest.h>

#include <utility>

#include "graphics/line_rasteriser.h"

namespace linetrail::terminal {
namespace {

TEST(ResampleLit, ALonePixelSurvivesAnyShrinkAndLandsInItsBox) {
    struct Probe {
        int x;
        int y;
    };
    for (const Probe p : {Probe{0, 0}, Probe{719, 347}, Probe{361, 173}, Probe{4, 346}}) {
        graphics::Framebuffer screen;
        screen.set(p.x, p.y, true);
        for (const auto& [width, height] :
             {std::pair{160, 92}, std::pair{2, 2}, std::pair{37, 11}}) {
            LitMap map;
            LitResampler().resample(screen, {width, height}, map);
            int lit = 0;
            for (int y = 0; y < height; ++y) {
                for (int x = 0; x < width; ++x) {
                    if (map.lit(x, y)) {
                        ++lit;
                        // The target pixel's box holds the screen pixel.
                        EXPECT_LE(x * 720 / width, p.x);
                        EXPECT_GE(((x + 1) * 720 + width - 1) / width, p.x + 1);
                        EXPECT_LE(y * 348 / height, p.y);
                        EXPECT_GE(((y + 1) * 348 + height - 1) / height, p.y + 1);
                    }
                }
            }
            EXPECT_GE(lit, 1) << "pixel " << p.x << "," << p.y << " vanished at " << width << "x"
                              << height;
            EXPECT_LE(lit, 4) << "pixel " << p.x << "," << p.y << " spread at " << width << "x"
                              << height;
        }
    }
}

TEST(ResampleLit, EnlargingByAWholeMultipleRepeatsEachPixel) {
    graphics::Framebuffer screen;
    graphics::draw_line(screen, {10, 20}, {700, 300}, graphics::Ink::Lit);
    LitMap map;
    LitResampler().resample(screen, {1440, 696}, map);
    for (int y = 0; y < 696; ++y) {
        for (int x = 0; x < 1440; ++x) {
            ASSERT_EQ(map.lit(x, y), screen.lit(x / 2, y / 2)) << "at " << x << "," << y;
        }
    }
    LitResampler().resample(screen, {720, 348}, map);
    for (int y = 0; y < 348; ++y) {
        for (int x = 0; x < 720; ++x) {
            ASSERT_EQ(map.lit(x, y), screen.lit(x, y)) << "at " << x << "," << y;
        }
    }
}

// Resampling only what a change reaches leaves the map as resampling all of it would,
// at sizes smaller, larger and not a whole multiple of the screen's; what it rewrote
// holds every pixel that differs.
TEST(ResampleLit, OnlyWhatAChangeReachesIsResampledAndTheMapIsAsIfWhole) {
    graphics::Framebuffer before;
    for (int x = 0; x < 720; x += 37) {
        before.set(x, (x * 7) % 348, true);
    }
    graphics::Framebuffer after = before;
    after.set(400, 200, true);
    after.set(401, 201, true);
    after.set(37, 259, false);
    const graphics::Rect changed{37, 200, 401 - 37 + 1, 259 - 200 + 1};
    for (const auto& [width, height] :
         {std::pair{160, 92}, std::pair{1000, 752}, std::pair{1440, 696}, std::pair{1111, 333}}) {
        LitResampler partial;
        LitMap map;
        partial.resample(before, {width, height}, map);
        const LitMap old = map;
        const graphics::Rect rewritten = partial.resample(after, {width, height}, changed, map);
        LitMap whole;
        LitResampler().resample(after, {width, height}, whole);
        EXPECT_EQ(map.pixels, whole.pixels) << width << " x " << height;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                if (old.lit(x, y) != whole.lit(x, y)) {
                    EXPECT_TRUE(x >= rewritten.x && x < rewritten.right() && y >= rewritten.y &&
                                y < rewritten.bottom())
                        << x << "," << y << " changed outside " << width << " x " << height;
                }
            }
        }
    }
}

}  // namespace
}  // namespace linetrail::terminal
