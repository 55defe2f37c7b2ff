#pragma once

#include <cstddef>
#include <vector>

#include "graphics/framebuffer.h"

namespace linetrail::host {

// Encodes the screen as a 720 x 348 one-bit greyscale PNG: lit pixels 1 (white),
// dark pixels 0 (black).
[[nodiscard]] std::vector<std::byte> encode_png(const graphics::Framebuffer& screen);

}  // namespace linetrail::host
