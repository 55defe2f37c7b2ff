#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>

#include "graphics/screen_geometry.h"

namespace linetrail::graphics {

// The 720 x 348 one-bit screen as LTVIDEO shows it on the VGA: laid out in video
// memory as ScreenGeometry says. The rasteriser reaches it only through row(), set_in_row,
// or_window and and_window, so the same rasteriser source draws here and in every
// other build.
//
// The rows live in the VGA's segment A000h, which a near pointer cannot reach: a
// pointer from row() holds an offset in that segment, and the three functions that
// change pixels address it through FS, which must hold VIDEO_SEGMENT while drawing (the resident
// service's entry loads it). The screen starts ORIGIN bytes into the segment, so that
// the ROW_OVERREACH bytes drawing may touch before row 0 are video memory too; the
// CRTC's start address is set to match.
class Framebuffer : public ScreenGeometry {
  public:
    static constexpr std::uint16_t VIDEO_SEGMENT = 0xA000;
    static constexpr std::uint16_t ORIGIN = 16;
    static_assert(ORIGIN >= ROW_OVERREACH && ORIGIN + SIZE + ROW_OVERREACH <= 0x10000);

    // The row's first byte, as an offset in VIDEO_SEGMENT: only set_in_row, or_window
    // and and_window may use it, not a C++ access.
    [[nodiscard]] static std::uint8_t* row(int y) {
        // NOLINTNEXTLINE(performance-no-int-to-ptr): an offset in another segment
        return reinterpret_cast<std::uint8_t*>(std::uintptr_t{ORIGIN} +
                                               static_cast<std::uintptr_t>(y * PITCH));
    }

    // Pixel x of the row at `row`, lit or dark, with one read-modify-write of its byte.
    static void set_in_row(std::uint8_t* row, int x, bool lit) {
        std::uint8_t* const at = row + (x >> 3);
        if (lit) {
            asm volatile("orb %1, %%fs:(%0)" : : "r"(at), "q"(pixel_mask(x)));
        } else {
            asm volatile("andb %1, %%fs:(%0)"
                         :
                         : "r"(at), "q"(static_cast<std::uint8_t>(~pixel_mask(x))));
        }
    }

    // The word the rasteriser writes the screen in. 16 bits: the 386's own size in
    // real mode, one prefix-free instruction, and what the VGA takes in one bus cycle
    // on a 16-bit ISA slot; and the rasteriser's paths for this word are a few
    // kilobytes, where those of a 64-bit word would not fit a resident program.
    using Word = std::uint16_t;

    // The bytes of one word from `at` as one little-endian integer, changed with
    // read-modify-write instructions on video memory (a 64-bit word, which the
    // rasteriser's tests build but LTVIDEO never draws in, with two 32-bit ones).
    template <std::unsigned_integral W>
    static void or_window(std::uint8_t* at, W bits) {
        if constexpr (sizeof(W) == 2) {
            asm volatile("orw %1, %%fs:(%0)" : : "r"(at), "r"(bits));
        } else if constexpr (sizeof(W) == 4) {
            asm volatile("orl %1, %%fs:(%0)" : : "r"(at), "r"(bits));
        } else {
            static_assert(sizeof(W) == 8);
            asm volatile("orl %1, %%fs:(%0)\n\torl %2, %%fs:4(%0)"
                         :
                         : "r"(at), "r"(static_cast<std::uint32_t>(bits)),
                           "r"(static_cast<std::uint32_t>(bits >> 32U)));
        }
    }
    template <std::unsigned_integral W>
    static void and_window(std::uint8_t* at, W bits) {
        if constexpr (sizeof(W) == 2) {
            asm volatile("andw %1, %%fs:(%0)" : : "r"(at), "r"(bits));
        } else if constexpr (sizeof(W) == 4) {
            asm volatile("andl %1, %%fs:(%0)" : : "r"(at), "r"(bits));
        } else {
            static_assert(sizeof(W) == 8);
            asm volatile("andl %1, %%fs:(%0)\n\tandl %2, %%fs:4(%0)"
                         :
                         : "r"(at), "r"(static_cast<std::uint32_t>(bits)),
                           "r"(static_cast<std::uint32_t>(bits >> 32U)));
        }
    }
};

}  // namespace linetrail::graphics
