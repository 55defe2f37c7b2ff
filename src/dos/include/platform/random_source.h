#pragma once

#include <cstdint>

namespace linetrail::platform {

// The machine's pseudo-random source, the same generator as every other build's
// (platform/random_generator.h), so a clock gives the same animation everywhere.
// Every result lies in 0..32767.
void seed_random(std::uint16_t seed);
[[nodiscard]] std::int16_t draw_random();

inline constexpr std::int16_t RANDOM_MAX = 0x7FFF;

}  // namespace linetrail::platform
