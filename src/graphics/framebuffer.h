#pragma once

#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "graphics/rect.h"
#include "graphics/screen_geometry.h"

namespace linetrail::graphics {

// The 720 x 348 one-bit graphics screen, in this process's memory, laid out as
// ScreenGeometry says. Guard bytes with a known pattern surround the pixels, so a test or fuzzer
// can prove that no drawing ever changed anything outside them. Built with the address
// sanitizer, the guards beyond ROW_OVERREACH are poisoned, so that any access to them,
// even one that writes back what it read, traps.
class Framebuffer : public ScreenGeometry {
  public:
    // The ROW_OVERREACH bytes past either end of a row, also of the first and last
    // rows, lie in the guards.
    static constexpr Rect BOUNDS{0, 0, WIDTH, HEIGHT};

    Framebuffer();
    Framebuffer(const Framebuffer& other);
    Framebuffer& operator=(const Framebuffer& other);
    // Moving copies: the pixels live inside the object.
    Framebuffer(Framebuffer&& other) noexcept;
    Framebuffer& operator=(Framebuffer&& other) noexcept;
    ~Framebuffer();

    [[nodiscard]] static constexpr bool lit_in_row(const std::uint8_t* row, int x) {
        return (row[x >> 3] & pixel_mask(x)) != 0;
    }
    static constexpr void set_in_row(std::uint8_t* row, int x, bool lit) {
        const std::uint8_t byte = row[x >> 3];
        row[x >> 3] = lit ? static_cast<std::uint8_t>(byte | pixel_mask(x))
                          : static_cast<std::uint8_t>(byte & ~pixel_mask(x));
    }

    // Pixel access outside the screen reads as dark and writes nothing.
    [[nodiscard]] bool lit(int x, int y) const;
    void set(int x, int y, bool lit);

    void clear();
    [[nodiscard]] std::size_t lit_count() const;

    [[nodiscard]] std::uint8_t* row(int y) {
        return pixels() + static_cast<std::ptrdiff_t>(y) * PITCH;
    }
    [[nodiscard]] const std::uint8_t* row(int y) const {
        return pixels() + static_cast<std::ptrdiff_t>(y) * PITCH;
    }
    // The word the rasteriser writes the screen in: on this machine one 64-bit
    // read-modify-write. A machine may name a narrower one
    // (src/dos/include/graphics/framebuffer.h).
    using Word = std::uint64_t;

    // The rasteriser's access to the pixels, beside set_in_row: the bytes of one word
    // from `at`, a pointer from row() that may reach ROW_OVERREACH bytes past either
    // end of a row, as one integer whose bytes lie in memory order, changed in one
    // read-modify-write. Any unsigned word up to Word's size, so that the rasteriser
    // can be drawn in a narrower machine's word here too. A machine whose screen is
    // not plain memory provides these, set_in_row and row()
    // (src/dos/include/graphics/framebuffer.h).
    template <std::unsigned_integral W>
    static void or_window(std::uint8_t* at, W bits) {
        static_assert(sizeof(W) <= ROW_OVERREACH + 1);
        W window = 0;
        std::memcpy(&window, at, sizeof window);
        window |= bits;
        std::memcpy(at, &window, sizeof window);
    }
    template <std::unsigned_integral W>
    static void and_window(std::uint8_t* at, W bits) {
        static_assert(sizeof(W) <= ROW_OVERREACH + 1);
        W window = 0;
        std::memcpy(&window, at, sizeof window);
        window &= bits;
        std::memcpy(at, &window, sizeof window);
    }

    [[nodiscard]] std::span<const std::uint8_t, SIZE> bytes() const {
        return std::span<const std::uint8_t, SIZE>(pixels(), SIZE);
    }

    [[nodiscard]] bool guards_intact() const;

    friend bool operator==(const Framebuffer& a, const Framebuffer& b);

  private:
    static constexpr std::size_t GUARD = 64;
    static_assert(GUARD >= ROW_OVERREACH);
    static constexpr std::uint8_t GUARD_PATTERN = 0xA5;
    // The bytes drawing may reach: the pixels and ROW_OVERREACH bytes either side,
    // widened before the pixels to the sanitizer's 8-byte granule.
    static constexpr std::size_t REACH_BEGIN = (GUARD - ROW_OVERREACH) & ~std::size_t{7};
    static constexpr std::size_t REACH_END = GUARD + SIZE + ROW_OVERREACH;

    std::uint8_t* pixels() { return storage_.data() + GUARD; }
    [[nodiscard]] const std::uint8_t* pixels() const { return storage_.data() + GUARD; }

    alignas(64) std::array<std::uint8_t, GUARD + SIZE + GUARD> storage_{};
};

}  // namespace linetrail::graphics
