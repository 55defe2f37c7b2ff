#pragma once

#include <cstdint>

namespace linetrail::animation {

// Scales a random integer r in 0..32767 to 0..limit-1: floor(r * limit / 32768).
[[nodiscard]] std::int16_t scale_random(std::int16_t r, std::int16_t limit);

// Draws one random integer and stores the velocity component it selects, -8..7.
void random_velocity(std::int16_t& v);

// Moves (x, y) by (dx, dy) if that lands strictly inside the box. Otherwise the point
// stays put, both components are redrawn (dx first) until neither is zero, and the
// move is tried again from the same place. On return the point is inside the box and
// (dx, dy) is the velocity that took it there.
void move_endpoint(std::int16_t& x, std::int16_t& y, std::int16_t& dx, std::int16_t& dy);

}  // namespace linetrail::animation
