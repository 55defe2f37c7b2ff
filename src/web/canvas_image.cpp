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
    const auto width = static_cast<std::size_t>(size.width);
    const auto row_pixels = static_cast<std::size_t>(rect.width);
    const std::size_t first =
        static_cast<std::size_t>(rect.y) * width + static_cast<std::size_t>(rect.x);
    const std::uint8_t* in = intensities_.data() + first;
    std::uint8_t* out = picture_.data() + first * 4;
    for (int y = 0; y < rect.height; ++y, in += width, out += width * 4) {
        // An enlarged picture repeats most rows: colour a row once.
        if (y > 0 && std::equal(in, in + row_pixels, in - width)) {
            std::copy_n(out - width * 4, row_pixels * 4, out);
            continue;
        }
        for (std::size_t x = 0; x < row_pixels; ++x) {
            std::copy_n(colours_[in[x]].begin(), 4, out + x * 4);
        }
    }
}

std::span<const std::uint8_t> CanvasImage::render(const graphics::Framebuffer& screen,
                                                  graphics::Size size, monitor::Rgb lit) {
    drawn_.reset();  // what the canvas holds is no longer known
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
    picture_.resize(intensities_.size() * 4);
    colour({0, 0, size.width, size.height}, size);
    return picture_;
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
        rects_.assign(1, {0, 0, size.width, size.height});
        return {rects_, whole};
    }
    // A rectangle's cost in screen pixels: fewer, the more picture pixels each holds.
    const std::int64_t picture_pixels = std::int64_t{size.width} * size.height;
    const auto join_cost = static_cast<int>(
        std::max<std::int64_t>(1, RECT_COST_PIXELS * graphics::Framebuffer::WIDTH *
                                      graphics::Framebuffer::HEIGHT / picture_pixels));
    graphics::changed_rects(drawn_->screen, screen, join_cost, changed_);
    drawn_->screen = screen;
    rects_.clear();
    for (const graphics::Rect& change : changed_) {
        const graphics::Rect rect = scaler_.scale(screen, size, change, intensities_);
        if (!rect.empty()) {
            rects_.push_back(rect);
            colour(rect, size);
        }
    }
    return {rects_, picture_};
}

}  // namespace linetrail::web
