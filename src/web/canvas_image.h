#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "graphics/framebuffer.h"
#include "graphics/rect.h"
#include "monitor/phosphor.h"
#include "monitor/picture_scale.h"

namespace linetrail::web {

// The picture the page puts on its canvas: the screen scaled by the shared picture
// scaler to the canvas's own device pixels, each pixel the phosphor's colour at the
// scaler's intensity over black, as RGBA bytes (opaque) row by row. At 720 x 348 it is
// the screen itself, pixel for pixel, which is what Save PNG writes.
//
// The canvas keeps what was put on it, so the page puts only what changed: update()
// remembers the screen, size and colour it last drew and hands back just the part of
// the picture that differs from that drawing, scaled and coloured at a cost in
// proportion to it.
class CanvasImage {
  public:
    // The largest picture drawn, in pixels: a canvas of a big screen at a high pixel
    // ratio, with room to spare. Beyond it nothing is drawn.
    static constexpr std::int64_t MAX_PIXELS = std::int64_t{8192} * 8192;

    // The whole picture at `size`; empty for a size below 1 or above MAX_PIXELS. It
    // stays valid until the next call.
    std::span<const std::uint8_t> render(const graphics::Framebuffer& screen, graphics::Size size,
                                         monitor::Rgb lit);

    // What to put on the canvas: `rects` of the picture changed, and `rgba` is the
    // whole picture (RGBA rows), of which only those need putting over what the canvas
    // holds. No rectangle when nothing changed.
    struct Update {
        std::span<const graphics::Rect> rects{};
        std::span<const std::uint8_t> rgba{};
    };

    // What another rectangle costs the page (a call to put it, and the browser's work
    // for it), as the pixels of picture it could put instead.
    static constexpr std::int64_t RECT_COST_PIXELS = 512;

    // The part of the picture of `screen` at `size` in `lit` that differs from the one
    // the last update drew: all of it after a change of size or colour, or when asked
    // to start again (the canvas was cleared, say). A size render() refuses gives an
    // empty update. Valid until the next call.
    Update update(const graphics::Framebuffer& screen, graphics::Size size, monitor::Rgb lit);
    void forget() { drawn_.reset(); }

  private:
    // The picture's `rect` coloured into picture_.
    void colour(graphics::Rect rect, graphics::Size size);

    struct Drawn {
        graphics::Framebuffer screen;
        graphics::Size size;
        monitor::Rgb lit;
    };

    monitor::PictureScaler scaler_;
    std::vector<std::uint8_t> intensities_{};
    std::vector<std::uint8_t> picture_{};    // RGBA, as the canvas is to show it
    std::vector<graphics::Rect> changed_{};  // on the screen
    std::vector<graphics::Rect> rects_{};    // in the picture
    std::array<std::array<std::uint8_t, 4>, 256> colours_{};
    std::optional<monitor::Rgb> colours_for_;
    std::optional<Drawn> drawn_;  // what the last update left on the canvas
};

}  // namespace linetrail::web
