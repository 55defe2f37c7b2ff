#pragma once

#include <cstdint>

namespace linetrail::platform {

// The general registers that carry a software interrupt's arguments. Each is one
// 16-bit value; the byte halves (AH/AL and so on) are views of it, as on the CPU, so
// setting AH never disturbs AL.
struct RegisterFrame {
    std::uint16_t ax = 0;
    std::uint16_t bx = 0;
    std::uint16_t cx = 0;
    std::uint16_t dx = 0;

    [[nodiscard]] constexpr std::uint8_t ah() const { return high(ax); }
    [[nodiscard]] constexpr std::uint8_t al() const { return low(ax); }
    [[nodiscard]] constexpr std::uint8_t bh() const { return high(bx); }
    [[nodiscard]] constexpr std::uint8_t bl() const { return low(bx); }

    constexpr void set_ah(std::uint8_t value) { ax = with_high(ax, value); }
    constexpr void set_al(std::uint8_t value) { ax = with_low(ax, value); }
    constexpr void set_bh(std::uint8_t value) { bx = with_high(bx, value); }
    constexpr void set_bl(std::uint8_t value) { bx = with_low(bx, value); }

    friend constexpr bool operator==(const RegisterFrame&, const RegisterFrame&) = default;

  private:
    static constexpr std::uint8_t high(std::uint16_t word) {
        return static_cast<std::uint8_t>(word >> 8U);
    }
    static constexpr std::uint8_t low(std::uint16_t word) {
        return static_cast<std::uint8_t>(word & 0xFFU);
    }
    static constexpr std::uint16_t with_high(std::uint16_t word, std::uint8_t value) {
        return static_cast<std::uint16_t>((word & 0x00FFU) | (unsigned{value} << 8U));
    }
    static constexpr std::uint16_t with_low(std::uint16_t word, std::uint8_t value) {
        return static_cast<std::uint16_t>((word & 0xFF00U) | value);
    }
};

}  // namespace linetrail::platform
