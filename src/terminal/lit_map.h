#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "graphics/framebuffer.h"
#include "graphics/rect.h"
#include "monitor/picture_scale.h"

namespace linetrail::terminal {

// The screen resampled to width x height, one byte per pixel (1 = lit). Each target
// pixel covers a box of the screen and is lit when any screen pixel in that box is,
// so a one-pixel line never vanishes however far the screen is shrunk. Enlarged, the
// same rule lights every target pixel a lit screen pixel overlaps: at a whole
// multiple exactly its own block, in between a line one target pixel wider where it
// straddles two.
struct LitMap {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;

    [[nodiscard]] const std::uint8_t* row(int y) const {
        return pixels.data() + static_cast<std::ptrdiff_t>(y) * width;
    }
    [[nodiscard]] bool lit(int x, int y) const {
        return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                      static_cast<std::size_t>(x)] != 0;
    }
};

// Resamples screens into lit maps with the shared picture scaler's box rule, which it
// keeps (and its tables for the last size) from one frame to the next.
class LitResampler {
  public:
    void resample(const graphics::Framebuffer& screen, graphics::Size size, LitMap& map);
    // Given `map` holding the lit map at `size` of an earlier screen that differs from
    // `screen` only inside `changed` (screen pixels), resamples only the map's pixels
    // those reach, and returns them; a map of another size is resampled whole, and the
    // whole map returned. Costs in proportion to what changed.
    graphics::Rect resample(const graphics::Framebuffer& screen, graphics::Size size,
                            graphics::Rect changed, LitMap& map);

  private:
    monitor::PictureScaler scaler_{monitor::Enlarging::Cover};
};

}  // namespace linetrail::terminal
