#include "web/canvas_image.h"

#include <algorithm>
#include <cstddef>

namespace linetrail::web {

namespace {

std::uint8_t shade(std::uint8_t channel, std::size_t intensity) {
    return static_cast<std::uint8_t>((channel * intensity + 127) / 255);
}

}  // namespace

std::span<const std::uint8_t> CanvasImage::render(const graphics::Framebuffer& screen, int width,
                                                  int height, monitor::Rgb lit) {
    if (width < 1 || height < 1 || std::int64_t{width} * height > MAX_PIXELS) {
        return {};
    }
    if (colours_for_ != lit) {
        for (std::size_t i = 0; i < colours_.size(); ++i) {
            colours_[i] = {shade(lit.r, i), shade(lit.g, i), shade(lit.b, i), 0xFF};
        }
        colours_for_ = lit;
    }
    scaler_.scale(screen, width, height, intensities_);
    rgba_.resize(intensities_.size() * 4);
    const auto row_pixels = static_cast<std::size_t>(width);
    const std::uint8_t* in = intensities_.data();
    std::uint8_t* out = rgba_.data();
    for (int y = 0; y < height; ++y, in += row_pixels, out += row_pixels * 4) {
        // An enlarged picture repeats most rows: colour a row once.
        if (y > 0 && std::equal(in, in + row_pixels, in - row_pixels)) {
            std::copy_n(out - row_pixels * 4, row_pixels * 4, out);
            continue;
        }
        for (std::size_t x = 0; x < row_pixels; ++x) {
            std::copy_n(colours_[in[x]].begin(), 4, out + x * 4);
        }
    }
    return rgba_;
}

}  // namespace linetrail::web
