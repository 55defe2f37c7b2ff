#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "graphics/framebuffer.h"

namespace linetrail::terminal {

// The screen resampled to width x height, one byte per pixel (1 = lit). Each target
// pixel covers a box of the screen and is lit when any screen pixel in that box is,
// so a one-pixel line never vanishes however far the screen is shrunk; enlarged, it
// is nearest-neighbour.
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

void resample_lit(const graphics::Framebuffer& screen, int width, int height, LitMap& map);

}  // namespace linetrail::terminal
