#include "web/canvas_image.h"

#include <gtest/gtest.h>

#include <vector>

#include "graphics/line_rasteriser.h"

namespace linetrail::web {
namespace {

using graphics::Framebuffer;
using monitor::Phosphor;
using monitor::Rgb;

Framebuffer crossed_screen() {
    Framebuffer screen;
    graphics::draw_line(screen, {0, 0}, {719, 347}, graphics::Ink::Lit);
    graphics::draw_line(screen, {719, 0}, {0, 347}, graphics::Ink::Lit);
    screen.set(5, 300, true);
    return screen;
}

Rgb pixel(std::span<const std::uint8_t> rgba, std::size_t index) {
    EXPECT_EQ(rgba[index * 4 + 3], 0xFF) << "pixel " << index << " is not opaque";
    return {rgba[index * 4], rgba[index * 4 + 1], rgba[index * 4 + 2]};
}

TEST(CanvasImage, AtTheScreensSizeItIsTheScreenInEachPhosphor) {
    const Framebuffer screen = crossed_screen();
    CanvasImage image;
    for (const Phosphor phosphor : {Phosphor::White, Phosphor::Green, Phosphor::Amber}) {
        const Rgb lit = monitor::lit_colour(phosphor);
        const auto rgba = image.render(screen, Framebuffer::WIDTH, Framebuffer::HEIGHT, lit);
        ASSERT_EQ(rgba.size(), std::size_t{Framebuffer::WIDTH} * Framebuffer::HEIGHT * 4);
        for (int y = 0; y < Framebuffer::HEIGHT; ++y) {
            for (int x = 0; x < Framebuffer::WIDTH; ++x) {
                ASSERT_EQ(pixel(rgba, static_cast<std::size_t>(y) * Framebuffer::WIDTH + x),
                          screen.lit(x, y) ? lit : monitor::BLACK)
                    << x << "," << y;
            }
        }
    }
}

TEST(CanvasImage, ScaledPixelsAreThePhosphorAtTheScalersIntensity) {
    const Framebuffer screen = crossed_screen();
    const Rgb amber = monitor::lit_colour(Phosphor::Amber);
    CanvasImage image;
    monitor::PictureScaler scaler;
    std::vector<std::uint8_t> intensities;
    for (const auto& [width, height] : {std::pair{400, 300}, std::pair{1366, 1025}}) {
        const auto rgba = image.render(screen, width, height, amber);
        scaler.scale(screen, width, height, intensities);
        ASSERT_EQ(rgba.size(), intensities.size() * 4);
        int blended = 0;
        for (std::size_t i = 0; i < intensities.size(); ++i) {
            const Rgb colour = pixel(rgba, i);
            if (intensities[i] == 0 || intensities[i] == 255) {
                ASSERT_EQ(colour, intensities[i] == 0 ? monitor::BLACK : amber) << i;
                continue;
            }
            ++blended;
            // Between black and amber, no brighter than the phosphor, and never black.
            ASSERT_EQ(colour.b, 0) << i;
            ASSERT_GT(colour.r, 0) << i;
            ASSERT_LE(colour.g, colour.r) << i;
        }
        EXPECT_EQ(blended > 0, width > Framebuffer::WIDTH) << width << "x" << height;
    }
}

TEST(CanvasImage, NothingForSizesNoCanvasHas) {
    CanvasImage image;
    const Framebuffer screen;
    const Rgb white = monitor::lit_colour(Phosphor::White);
    EXPECT_TRUE(image.render(screen, 0, 100, white).empty());
    EXPECT_TRUE(image.render(screen, 100, -5, white).empty());
    EXPECT_TRUE(image.render(screen, 8193, 8192, white).empty());
    EXPECT_EQ(image.render(screen, 3, 2, white).size(), 24U);
}

}  // namespace
}  // namespace linetrail::web
