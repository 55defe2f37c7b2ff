#include "web/canvas_image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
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
        const auto rgba = image.render(screen, {Framebuffer::WIDTH, Framebuffer::HEIGHT}, lit);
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
        const auto rgba = image.render(screen, {width, height}, amber);
        scaler.scale(screen, {width, height}, intensities);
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
    EXPECT_TRUE(image.render(screen, {0, 100}, white).empty());
    EXPECT_TRUE(image.render(screen, {100, -5}, white).empty());
    EXPECT_TRUE(image.render(screen, {8193, 8192}, white).empty());
    EXPECT_EQ(image.render(screen, {3, 2}, white).size(), 24U);
    EXPECT_TRUE(image.update(screen, {0, 100}, white).rgba.empty());
    EXPECT_TRUE(image.update(screen, {8193, 8192}, white).rgba.empty());
}

// A canvas that keeps what was put on it, as the page's does: updates put over it
// must leave it holding the whole picture of the latest screen, while each puts only
// what changed.
class Canvas {
  public:
    explicit Canvas(graphics::Size size)
        : size_(size), rgba_(std::size_t(size.width) * size.height * 4) {}
    void put(const CanvasImage::Update& update) {
        ASSERT_EQ(update.rgba.size(), std::size_t(update.rect.width) * update.rect.height * 4);
        for (int y = 0; y < update.rect.height; ++y) {
            std::copy_n(update.rgba.begin() + std::ptrdiff_t{y} * update.rect.width * 4,
                        update.rect.width * 4,
                        rgba_.begin() +
                            (std::ptrdiff_t{update.rect.y + y} * size_.width + update.rect.x) * 4);
        }
    }
    [[nodiscard]] const std::vector<std::uint8_t>& rgba() const { return rgba_; }

  private:
    graphics::Size size_;
    std::vector<std::uint8_t> rgba_;
};

TEST(CanvasImage, UpdatesPutOnlyWhatChangedAndLeaveTheWholePicture) {
    const Rgb green = monitor::lit_colour(Phosphor::Green);
    for (const graphics::Size size : {graphics::Size{1366, 1025}, graphics::Size{400, 300}}) {
        CanvasImage image;
        CanvasImage whole;
        Canvas canvas(size);
        Framebuffer screen = crossed_screen();
        const auto first = image.update(screen, size, green);
        EXPECT_EQ(first.rect, (graphics::Rect{0, 0, size.width, size.height}))
            << "the first is whole";
        canvas.put(first);
        EXPECT_TRUE(image.update(screen, size, green).rgba.empty()) << "nothing changed";
        for (int step = 0; step < 20; ++step) {
            graphics::draw_line(screen, {100 + step * 20, 50}, {130 + step * 20, 90},
                                step % 2 == 0 ? graphics::Ink::Lit : graphics::Ink::Dark);
            const auto update = image.update(screen, size, green);
            canvas.put(update);
            EXPECT_LT(std::int64_t{update.rect.width} * update.rect.height,
                      std::int64_t{size.width} * size.height / 20)
                << "a short segment's update is a small part of the picture";
            const auto expected = whole.render(screen, size, green);
            ASSERT_TRUE(std::equal(expected.begin(), expected.end(), canvas.rgba().begin()))
                << "step " << step << " at " << size.width << "x" << size.height;
        }
        // A new colour, or a render for a file between two updates, starts again whole.
        EXPECT_EQ(image.update(screen, size, monitor::lit_colour(Phosphor::Amber)).rect.size(),
                  size);
        (void)image.render(screen, {720, 348}, green);
        EXPECT_EQ(image.update(screen, size, monitor::lit_colour(Phosphor::Amber)).rect.size(),
                  size);
        image.forget();
        EXPECT_EQ(image.update(screen, size, monitor::lit_colour(Phosphor::Amber)).rect.size(),
                  size);
    }
}

}  // namespace
}  // namespace linetrail::web
