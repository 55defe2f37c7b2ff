#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "graphics/framebuffer.h"
#include "monitor/phosphor.h"
#include "monitor/picture_scale.h"

namespace linetrail::web {

// The picture the page puts on its canvas: the screen scaled by the shared picture
// scaler to the canvas's own device pixels, each pixel the phosphor's colour at the
// scaler's intensity over black, as RGBA bytes (opaque) row by row. At 720 x 348 it is
// the screen itself, pixel for pixel, which is what Save PNG writes.
class CanvasImage {
  public:
    // The largest picture drawn, in pixels: a canvas of a big screen at a high pixel
    // ratio, with room to spare. Beyond it render() gives nothing.
    static constexpr std::int64_t MAX_PIXELS = std::int64_t{8192} * 8192;

    // The picture at width x height; empty for a size below 1 or above MAX_PIXELS. It
    // stays valid until the next call.
    std::span<const std::uint8_t> render(const graphics::Framebuffer& screen, int width, int height,
                                         monitor::Rgb lit);

  private:
    monitor::PictureScaler scaler_;
    std::vector<std::uint8_t> intensities_{};
    std::vector<std::uint8_t> rgba_{};
    std::array<std::array<std::uint8_t, 4>, 256> colours_{};
    std::optional<monitor::Rgb> colours_for_;
};

}  // namespace linetrail::web
