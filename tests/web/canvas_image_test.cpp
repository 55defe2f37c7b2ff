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
    EXPECT_TRUE(image.update(screen, {0, 100}, white).rects.empty());
    EXPECT_TRUE(image.update(screen, {8193, 8192}, white).rects.empty());
}

// A canvas that keeps what was put on it, as the page's does: updates put over it
// must leave it holding the whole picture of the latest screen, while each puts only
// what changed.
class Canvas {
  public:
    explicit Canvas(graphics::Size size)
        : size_(size), rgba_(std::size_t(size.width) * size.height * 4) {}
    // Puts the update's rectangles; the pixels it put.
    std::int64_t put(const CanvasImage::Update& update) {
        EXPECT_EQ(update.rgba.size(), rgba_.size())
            << "the update's picture is not the canvas's size";
        std::int64_t pixels = 0;
        for (const graphics::Rect& rect : update.rects) {
            EXPECT_EQ(graphics::intersected(rect, {0, 0, size_.width, size_.height}), rect)
                << "off the canvas";
            for (int y = rect.y; y < rect.bottom(); ++y) {
                const auto at = (std::ptrdiff_t{y} * size_.width + rect.x) * 4;
                std::copy_n(update.rgba.begin() + at, rect.width * 4, rgba_.begin() + at);
            }
            pixels += std::int64_t{rect.width} * rect.height;
        }
        return pixels;
    }
    [[nodiscard]] const std::vector<std::uint8_t>& rgba() const { return rgba_; }

  private:
    graphics::Size size_;
    std::vector<std::uint8_t> rgba_;
};

bool whole(const CanvasImage::Update& update, graphics::Size size) {
    return update.rects.size() == 1 &&
           update.rects[0] == graphics::Rect{0, 0, size.width, size.height};
}

TEST(CanvasImage, UpdatesPutOnlyWhatChangedAndLeaveTheWholePicture) {
    const Rgb green = monitor::lit_colour(Phosphor::Green);
    for (const graphics::Size size : {graphics::Size{1366, 1025}, graphics::Size{400, 300}}) {
        CanvasImage image;
        CanvasImage whole_image;
        Canvas canvas(size);
        Framebuffer screen = crossed_screen();
        for (int step = 0; step < 20; ++step) {
            graphics::draw_line(screen, {600 - step * 12, 300}, {650 - step * 12, 330},
                                graphics::Ink::Lit);
        }
        const auto first = image.update(screen, size, green);
        EXPECT_TRUE(whole(first, size)) << "the first is whole";
        canvas.put(first);
        EXPECT_TRUE(image.update(screen, size, green).rects.empty()) << "nothing changed";
        for (int step = 0; step < 20; ++step) {
            // A segment drawn on the left and another erased far to the right and below,
            // as a run's steps are: what is put is about the two, not the space between.
            graphics::draw_line(screen, {20 + step * 5, 50}, {50 + step * 5, 90},
                                graphics::Ink::Lit);
            graphics::draw_line(screen, {600 - step * 12, 300}, {650 - step * 12, 330},
                                graphics::Ink::Dark);
            const auto update = image.update(screen, size, green);
            EXPECT_GE(update.rects.size(), 2U) << "a drawn and an erased segment far apart";
            const std::int64_t put = canvas.put(update);
            EXPECT_LT(put, std::int64_t{size.width} * size.height / 40)
                << "two short segments' update is a small part of the picture";
            const auto expected = whole_image.render(screen, size, green);
            ASSERT_TRUE(std::equal(expected.begin(), expected.end(), canvas.rgba().begin()))
                << "step " << step << " at " << size.width << "x" << size.height;
        }
        // A new colour, or a render for a file between two updates, starts again whole.
        EXPECT_TRUE(whole(image.update(screen, size, monitor::lit_colour(Phosphor::Amber)), size));
        (void)image.render(screen, {720, 348}, green);
        EXPECT_TRUE(whole(image.update(screen, size, monitor::lit_colour(Phosphor::Amber)), size));
        image.forget();
        EXPECT_TRUE(whole(image.update(screen, size, monitor::lit_colour(Phosphor::Amber)), size));
    }
}

}  // namespace
}  // namespace linetrail::web
