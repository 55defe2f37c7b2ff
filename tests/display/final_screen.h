#pragma once

#include <cstdint>

#include "graphics/framebuffer.h"

namespace linetrail::display::testing {

// The screen the program leaves behind with the clock fixed at `clock`, run in-process
// on a machine of its own: what every display must end up showing.
[[nodiscard]] graphics::Framebuffer final_screen(std::uint64_t clock);

}  // namespace linetrail::display::testing
