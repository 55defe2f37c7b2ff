#include "animation/demo_entry.h"

#include <array>
#include <cstdint>

#include "animation/constants.h"
#include "animation/endpoint_motion.h"
#include "platform/clock.h"
#include "platform/process_exit.h"
#include "platform/random_source.h"
#include "screen/line_drawing.h"

namespace linetrail::animation {

void demo_entry(int /*argc*/, char* /*argv*/[]) {
    using Trail = std::array<std::int16_t, TRAIL_LENGTH>;
    Trail trail_x1;  // Slots are written in pass 0 before anything reads them.
    Trail trail_y1;
    Trail trail_x2;
    Trail trail_y2;

    const std::uint64_t clock_value = platform::read_calendar_clock();
    platform::seed_random(static_cast<std::uint16_t>(clock_value % SEED_MODULUS));

    std::int16_t x1 = scale_random(platform::draw_random(), X_LIMIT);
    std::int16_t y1 = scale_random(platform::draw_random(), Y_LIMIT);
    std::int16_t x2 = scale_random(platform::draw_random(), X_LIMIT);
    std::int16_t y2 = scale_random(platform::draw_random(), Y_LIMIT);

    std::int16_t dx1 = 0;
    std::int16_t dy1 = 0;
    std::int16_t dx2 = 0;
    std::int16_t dy2 = 0;
    random_velocity(dx1);
    random_velocity(dy1);
    random_velocity(dx2);
    random_velocity(dy2);

    std::int16_t trail_full = 0;

    for (std::int16_t pass = 0; pass < PASS_COUNT; ++pass) {
        for (std::int16_t slot = 0; slot < TRAIL_LENGTH; ++slot) {
            const auto i = static_cast<std::size_t>(slot);
            if (trail_full == 1) {
                screen::move_to(trail_x1[i], trail_y1[i], COLOUR_ERASE);
                screen::line_to(trail_x2[i], trail_y2[i]);
            }
            move_endpoint(x1, y1, dx1, dy1);
            move_endpoint(x2, y2, dx2, dy2);
            trail_x1[i] = x1;
            trail_y1[i] = y1;
            trail_x2[i] = x2;
            trail_y2[i] = y2;
            screen::move_to(trail_x1[i], trail_y1[i], COLOUR_DRAW);
            screen::line_to(trail_x2[i], trail_y2[i]);
        }
        trail_full = 1;
    }

    platform::exit_process(0);
}

}  // namespace linetrail::animation
