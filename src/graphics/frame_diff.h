#pragma once

#include <optional>

#include "graphics/framebuffer.h"
#include "graphics/rect.h"

namespace linetrail::graphics {

// The smallest rectangle holding every pixel that differs between the two screens,
// or nothing when they are equal.
[[nodiscard]] std::optional<Rect> changed_rect(const Framebuffer& before, const Framebuffer& after);

}  // namespace linetrail::graphics
