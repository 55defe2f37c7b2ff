#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace linetrail::testing {

// A picture read back for a test, row after row: a window's capture (0xRRGGBB a
// pixel) or a decoded PNG file (a grey byte a pixel).
template <typename Pixel>
struct PixelGrid {
    int width = 0;
    int height = 0;
    std::vector<Pixel> pixels;

    [[nodiscard]] Pixel at(int x, int y) const {
        return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                      static_cast<std::size_t>(x)];
    }
};

using Capture = PixelGrid<std::uint32_t>;
using GreyImage = PixelGrid<std::uint8_t>;

}  // namespace linetrail::testing
