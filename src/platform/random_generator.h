#pragma once

#include <cstdint>

namespace linetrail::platform {

// The generator behind the machine's random source: a fixed linear congruential
// generator, so that every build for every machine (native, the browser, DOS) gives
// the same sequence for the same seed:
//   seed:  state = seed
//   draw:  state = state * 1103515245 + 12345 (mod 2^32); result = (state >> 16) & 0x7FFF
// Every result lies in 0..32767.
struct RandomGenerator {
    std::uint32_t state = 0;

    constexpr void seed(std::uint16_t seed) { state = seed; }
    [[nodiscard]] constexpr std::int16_t draw() {
        state = state * 1103515245U + 12345U;
        return static_cast<std::int16_t>((state >> 16U) & 0x7FFFU);
    }
};

}  // namespace linetrail::platform
