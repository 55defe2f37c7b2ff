#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>

#include "graphics/framebuffer.h"

namespace linetrail::graphics {

// A window is 8 bytes of a row starting at any byte, read and written as one 64-bit
// integer: one read-modify-write instruction. Its pixels are numbered 0..63 in screen
// order, from the most significant bit of its first byte; a mask is the 64-bit value
// whose bytes lie in memory in that order, on a machine of either byte order.
using Window = std::uint64_t;
inline constexpr int WINDOW_BYTES = static_cast<int>(sizeof(Window));
inline constexpr int WINDOW_BITS = 8 * WINDOW_BYTES;

// The masks a line's rows take, every table indexed by a pixel number of the window.
struct WindowMasks {
    // Pixels i..63 (from[64] is empty), and their complement, pixels 0..i-1.
    std::array<Window, WINDOW_BITS + 1> from{};
    std::array<Window, WINDOW_BITS + 1> before{};
    // Pixel i alone, and every pixel but i; leftwards, i counts from pixel 63 down.
    std::array<Window, WINDOW_BITS> pixel_rightwards{};
    std::array<Window, WINDOW_BITS> pixel_leftwards{};
    std::array<Window, WINDOW_BITS> all_but_rightwards{};
    std::array<Window, WINDOW_BITS> all_but_leftwards{};
};

// The window with `bits` in its byte `byte`.
constexpr Window window_byte(int byte, unsigned bits) {
    const int place = std::endian::native == std::endian::little ? byte : WINDOW_BYTES - 1 - byte;
    return Window{bits & 0xFFU} << (8 * place);
}

constexpr WindowMasks make_window_masks() {
    WindowMasks masks;
    for (int i = 0; i <= WINDOW_BITS; ++i) {
        Window from = 0;
        for (int byte = 0; byte < WINDOW_BYTES; ++byte) {
            const int skip = i - 8 * byte;
            from |= window_byte(byte, skip <= 0 ? 0xFFU : skip >= 8 ? 0U : 0xFFU >> skip);
        }
        masks.from[static_cast<std::size_t>(i)] = from;
        masks.before[static_cast<std::size_t>(i)] = ~from;
    }
    for (int i = 0; i < WINDOW_BITS; ++i) {
        const auto at = static_cast<std::size_t>(i);
        const int left = WINDOW_BITS - 1 - i;
        masks.pixel_rightwards[at] = window_byte(i >> 3, Framebuffer::pixel_mask(i));
        masks.pixel_leftwards[at] = window_byte(left >> 3, Framebuffer::pixel_mask(left));
        masks.all_but_rightwards[at] = ~masks.pixel_rightwards[at];
        masks.all_but_leftwards[at] = ~masks.pixel_leftwards[at];
    }
    return masks;
}

alignas(64) inline constexpr WindowMasks WINDOW_MASKS = make_window_masks();

}  // namespace linetrail::graphics
