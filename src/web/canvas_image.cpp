#include "web/canvas_image.h"

#include <algorithm>
#include <cstddef>

#include "graphics/frame_diff.h"

namespace linetrail::web {

namespace {

bool drawable(graphics::Size size) {
    return size.width >= 1 && size.height >= 1 &&
           std::int64_t{size.width} * size.height <= CanvasImage::MAX_PIXELS;
}

}  // namespace

void CanvasImage::colour(graphics::Rect rect, graphics::Size size) {
    const auto row_pixels = static_cast<std::size_t>(rect.width);
    rgba_.resize(row_pixels * static_cast<std::size_t>(rect.height) * 4);
    const std::uint8_t* in =
        intensities_.data() + static_cast<std::ptrdiff_t>(rect.y) * size.width + rect.x;
    std::uint8_t* out = rgba_.data();
    for (int y = 0; y < rect.height; ++y, in += size.width, out += row_pixels * 4) {
        // An enlarged picture repeats most rows: colour a row once.
        if (y > 0 && std::equal(in, in + row_pixels, in - size.width)) {
            std::copy_n(out - row_pixels * 4, row_pixels * 4, out);
            continue;
        }
        for (std::size_t x = 0; x < row_pixels; ++x) {
            std::copy_n(colours_[in[x]].begin(), 4, out + x * 4);
        }
    }
}

std::span<const std::uint8_t> CanvasImage::render(const graphics::Framebuffer& screen,
                                                  graphics::Size size, monitor::Rgb lit) {
    drawn_.reset();  // the buffers no longer hold the canvas's picture
    if (!drawable(size)) {
        return {};
    }
    if (colours_for_ != lit) {
        for (std::size_t i = 0; i < colours_.size(); ++i) {
            const monitor::Rgb shade = monitor::at_intensity(lit, static_cast<std::uint8_t>(i));
            colours_[i] = {shade.r, shade.g, shade.b, 0xFF};
        }
        colours_for_ = lit;
    }
    scaler_.scale(screen, size, intensities_);
    colour({0, 0, size.width, size.height}, size);
    return rgba_;
}

CanvasImage::Update CanvasImage::update(const graphics::Framebuffer& screen, graphics::Size size,
                                        monitor::Rgb lit) {
    if (!drawable(size)) {
        drawn_.reset();
        return {};
    }
    if (!drawn_ || drawn_->size != size || drawn_->lit != lit) {
        const auto whole = render(screen, size, lit);
        drawn_ = Drawn{screen, size, lit};
        return {{0, 0, size.width, size.height}, whole};
    }
    const auto changed = graphics::changed_rect(drawn_->screen, screen);
    if (!changed) {
        return {};
    }
    const graphics::Rect rect = scaler_.scale(screen, size, *changed, intensities_);
    drawn_->screen = screen;
    colour(rect, size);
    return {rect, rgba_};
}

}  // namespace linetrail::web
