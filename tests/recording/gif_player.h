#pragma once

#include <gif_lib.h>

#include <cstddef>
#include <memory>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "graphics/framebuffer.h"
#include "graphics/rect.h"
#include "graphics_printers.h"
#include "monitor/phosphor.h"

namespace linetrail::recording {

using graphics::Rect;

// One image of a GIF as a viewer meets it, with the graphics control before it.
struct PlayedFrame {
    Rect rect;
    bool has_control = false;
    GraphicsControlBlock control{DISPOSAL_UNSPECIFIED, false, 0, NO_TRANSPARENT_COLOR};
};

// Plays a GIF with giflib one frame at a time onto a canvas, as a browser would:
// each image is drawn over what is shown, its transparent pixels leaving the pixels
// under them. The canvas is kept as the bits of a screen in `lit` on black, so
// comparing it with the service's screen after every frame stays cheap. Only what these tests
// produce is supported (no interlacing, no local colour tables, no disposal other than leaving the
// frame in place); anything else fails the test.
class GifPlayer {
  public:
    GifPlayer(std::span<const std::byte> gif, monitor::Rgb lit);
    ~GifPlayer();

    GifPlayer(const GifPlayer&) = delete;
    GifPlayer& operator=(const GifPlayer&) = delete;
    GifPlayer(GifPlayer&&) = delete;
    GifPlayer& operator=(GifPlayer&&) = delete;

    [[nodiscard]] std::string signature() const;  // "GIF89a" or "GIF87a"
    [[nodiscard]] int width() const { return gif_->SWidth; }
    [[nodiscard]] int height() const { return gif_->SHeight; }
    [[nodiscard]] const std::vector<monitor::Rgb>& palette() const { return palette_; }
    // The NETSCAPE2.0 extension's repeat count (0: forever), if the GIF has one.
    [[nodiscard]] std::optional<int> loop_count() const { return loop_count_; }

    // Draws the next image; nothing once the trailer is reached.
    [[nodiscard]] std::optional<PlayedFrame> next_frame();

    // What the canvas shows: nothing until some image has covered the pixel.
    [[nodiscard]] std::optional<monitor::Rgb> shown(int x, int y) const;
    // The pixels shown in the lit colour, and how many show neither it nor black.
    [[nodiscard]] const graphics::Framebuffer& lit_pixels() const { return lit_pixels_; }
    [[nodiscard]] std::size_t foreign_pixels() const { return foreign_pixels_; }
    [[nodiscard]] monitor::Rgb lit_colour() const { return lit_; }

  private:
    struct Source {
        std::span<const std::byte> bytes;
        std::size_t offset = 0;
    };
    static int read(GifFileType* gif, GifByteType* into, int length);
    void read_extension(int code, GifByteType* block, PlayedFrame& frame);
    void paint(int x, int y, int index);

    Source source_;
    GifFileType* gif_ = nullptr;
    std::vector<monitor::Rgb> palette_;
    monitor::Rgb lit_;
    std::vector<int> canvas_;  // palette index per pixel, -1 where nothing was drawn
    graphics::Framebuffer lit_pixels_;
    std::size_t foreign_pixels_ = 0;
    std::optional<int> loop_count_;
};

// Where the canvas differs from the screen, as "pixel (x, y): ..." naming the first
// differing pixel in row order; empty when they are the same.
[[nodiscard]] std::string first_difference(const GifPlayer& player,
                                           const graphics::Framebuffer& screen);

}  // namespace linetrail::recording
