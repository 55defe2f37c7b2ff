#pragma once

#include <cstdint>

namespace linetrail::animation {

inline constexpr std::int16_t TRAIL_LENGTH = 15;     // segments on screen once the trail is full
inline constexpr std::int16_t PASS_COUNT = 150;      // passes over the trail in a run
inline constexpr std::int16_t X_LIMIT = 719;         // positions inside the box: 0 < x < X_LIMIT
inline constexpr std::int16_t Y_LIMIT = 347;         // and 0 < y < Y_LIMIT
inline constexpr std::int32_t RANDOM_SCALE = 32768;  // the random source yields 0..RANDOM_SCALE-1
inline constexpr std::int16_t SEED_MODULUS = 37;     // seeds are the clock modulo this: 0..36
inline constexpr std::uint8_t COLOUR_DRAW = 1;
inline constexpr std::uint8_t COLOUR_ERASE = 0;
inline constexpr std::int16_t VELOCITY_SPAN = 16;  // velocity components take 16 values,
inline constexpr std::int16_t VELOCITY_BIAS = 8;   // -8..7

}  // namespace linetrail::animation
