#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "monitor/name_table.h"

namespace linetrail::monitor {

// The colour a monitor's phosphor glows where a pixel is lit; dark pixels are black.
enum class Phosphor : std::uint8_t { White, Green, Amber };

struct Rgb {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    friend constexpr bool operator==(Rgb, Rgb) = default;
};

inline constexpr Rgb BLACK{0, 0, 0};

[[nodiscard]] constexpr Rgb lit_colour(Phosphor phosphor) {
    switch (phosphor) {
        case Phosphor::Green:
            return {0x33, 0xFF, 0x66};
        case Phosphor::Amber:
            return {0xFF, 0xB0, 0x00};
        case Phosphor::White:
            break;
    }
    return {0xFF, 0xFF, 0xFF};
}

// `lit` glowing at intensity / 255 (0 dark, 255 fully lit) over black, each channel
// rounded to the nearest: the colour of a scaled picture's pixel. Every display
// colours its pixels with this.
[[nodiscard]] constexpr Rgb at_intensity(Rgb lit, std::uint8_t intensity) {
    const auto channel = [intensity](std::uint8_t value) {
        return static_cast<std::uint8_t>((unsigned{value} * intensity + 127U) / 255U);
    };
    return {channel(lit.r), channel(lit.g), channel(lit.b)};
}

inline constexpr NameTable<Phosphor, 3> PHOSPHOR_NAMES{{
    {"white", Phosphor::White},
    {"green", Phosphor::Green},
    {"amber", Phosphor::Amber},
}};

[[nodiscard]] constexpr std::optional<Phosphor> phosphor_named(std::string_view name) {
    return value_named(PHOSPHOR_NAMES, name);
}

// The original monitor showed the 720 x 348 pixels on a 4:3 tube, so its pixels were
// taller than wide. Displays show that shape unless asked for square pixels.
enum class Aspect : std::uint8_t { Monitor, Square };

inline constexpr NameTable<Aspect, 2> ASPECT_NAMES{{
    {"monitor", Aspect::Monitor},
    {"square", Aspect::Square},
}};

}  // namespace linetrail::monitor
