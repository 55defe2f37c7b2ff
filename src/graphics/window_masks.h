#pragma once

#include <array>
#include <bit>
#include <concepts>
#include <cstddef>
#include <cstdint>

#include "graphics/framebuffer.h"

namespace linetrail::graphics {

// A window is the bytes of one machine word of a row, starting at any byte, read and
// written as one integer: one read-modify-write instruction. The word is the
// machine's (Framebuffer::Word): 64 bits natively, narrower where the screen is
// written in shorter words. Its pixels are numbered in screen order, from the most
// significant bit of its first byte; a mask is the word whose bytes lie in memory in
// that order, on a machine of either byte order.
template <std::unsigned_integral Word>
inline constexpr int WINDOW_BYTES = static_cast<int>(sizeof(Word));
template <std::unsigned_integral Word>
inline constexpr int WINDOW_BITS = 8 * WINDOW_BYTES<Word>;

// The masks a line's rows take, every table indexed by a pixel number of the window.
template <std::unsigned_integral Word>
struct WindowMasks {
    // Pixels i..BITS-1 (from[BITS] is empty), and their complement, pixels 0..i-1.
    std::array<Word, WINDOW_BITS<Word> + 1> from{};
    std::array<Word, WINDOW_BITS<Word> + 1> before{};
    // Pixel i alone, and every pixel but i; leftwards, i counts from the last pixel down.
    std::array<Word, WINDOW_BITS<Word>> pixel_rightwards{};
    std::array<Word, WINDOW_BITS<Word>> pixel_leftwards{};
    std::array<Word, WINDOW_BITS<Word>> all_but_rightwards{};
    std::array<Word, WINDOW_BITS<Word>> all_but_leftwards{};
};

// The window with `bits` in its byte `byte`.
template <std::unsigned_integral Word>
constexpr Word window_byte(int byte, unsigned bits) {
    const int place =
        std::endian::native == std::endian::little ? byte : WINDOW_BYTES<Word> - 1 - byte;
    return static_cast<Word>(static_cast<Word>(bits & 0xFFU) << (8 * place));
}

template <std::unsigned_integral Word>
constexpr WindowMasks<Word> make_window_masks() {
    constexpr int BITS = WINDOW_BITS<Word>;
    WindowMasks<Word> masks;
    for (int i = 0; i <= BITS; ++i) {
        Word from = 0;
        for (int byte = 0; byte < WINDOW_BYTES<Word>; ++byte) {
            const int skip = i - 8 * byte;
            from |= window_byte<Word>(byte, skip <= 0 ? 0xFFU : skip >= 8 ? 0U : 0xFFU >> skip);
        }
        masks.from[static_cast<std::size_t>(i)] = from;
        masks.before[static_cast<std::size_t>(i)] = static_cast<Word>(~from);
    }
    for (int i = 0; i < BITS; ++i) {
        const auto at = static_cast<std::size_t>(i);
        const int left = BITS - 1 - i;
        masks.pixel_rightwards[at] = window_byte<Word>(i >> 3, Framebuffer::pixel_mask(i));
        masks.pixel_leftwards[at] = window_byte<Word>(left >> 3, Framebuffer::pixel_mask(left));
        masks.all_but_rightwards[at] = static_cast<Word>(~masks.pixel_rightwards[at]);
        masks.all_but_leftwards[at] = static_cast<Word>(~masks.pixel_leftwards[at]);
    }
    return masks;
}

template <std::unsigned_integral Word>
alignas(64) inline constexpr WindowMasks<Word> WINDOW_MASKS = make_window_masks<Word>();

}  // namespace linetrail::graphics
