#pragma once

#include <cstddef>
#include <cstdint>

namespace linetrail::graphics {

// The 720 x 348 one-bit screen's layout, the same on every machine that holds it:
// rows top to bottom, PITCH bytes each, most significant bit first (column 0 is bit 7
// of a row's first byte), a set bit a lit pixel. Every Framebuffer is one of these, so
// the rasteriser and everything that reads pixels see one geometry whichever machine's
// framebuffer they are built with.
struct ScreenGeometry {
    static constexpr int WIDTH = 720;
    static constexpr int HEIGHT = 348;
    static constexpr int PITCH = WIDTH / 8;
    static constexpr std::size_t SIZE = static_cast<std::size_t>(PITCH) * HEIGHT;
    // Drawing may read and write back unchanged this many bytes past either end of a
    // row, also of the first and last rows: a framebuffer keeps them addressable.
    static constexpr std::size_t ROW_OVERREACH = 7;

    [[nodiscard]] static constexpr bool contains(int x, int y) {
        return x >= 0 && x < WIDTH && y >= 0 && y < HEIGHT;
    }

    // Column x of a row lives in byte x / 8 of it, at this bit. Every reading and
    // writing of single pixels goes through it.
    [[nodiscard]] static constexpr std::uint8_t pixel_mask(int x) {
        return static_cast<std::uint8_t>(0x80U >> (static_cast<unsigned>(x) & 7U));
    }
};

}  // namespace linetrail::graphics
