/*
 * Moves a point one step inside a box, redrawing its velocity at random when the step would leave
 * it.
 */
#include "animation/endpoint_motion.h"

#include "animation/constants.h"
#include "platform/random_source.h"

namespace linetrail::animation {

std::int16_t scale_random(std::int16_t r, std::int16_t limit) {
    // The product needs 32 bits; r = 16384 with a limit of 16 gives 8.
    return static_cast<std::int16_t>(std::int32_t{r} * limit / RANDOM_SCALE);
}

void random_velocity(std::int16_t& v) {
    v = static_cast<std::int16_t>(scale_random(platform::draw_random(), VELOCITY_SPAN) -
                                  VELOCITY_BIAS);
}

void move_endpoint(std::int16_t& x, std::int16_t& y, std::int16_t& dx, std::int16_t& dy) {
    for (;;) {
        const auto nx = static_cast<std::int16_t>(x + dx);
        const auto ny = static_cast<std::int16_t>(y + dy);
        if (nx < X_LIMIT && ny < Y_LIMIT && ny > 0 && nx > 0) {
            x = nx;
            y = ny;
            return;
        }
        // A zero in either component is drawn again, so a new velocity changes both coordinates.
        do {
            random_velocity(dx);
            random_velocity(dy);
        } while (dx == 0 || dy == 0);
    }
}

}  // namespace linetrail::animation
