#include "web/canvas_image.h"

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
    std::uint8_t* out = rgba_.data();
    for (const std::uint8_t intensity : intensities_) {
        const auto& colour = colours_[intensity];
        out[0] = colour[0];
        out[1] = colour[1];
        out[2] = colour[2];
        out[3] = colour[3];
        out += 4;
    }
    return rgba_;
}

}  // namespace linetrail::web
