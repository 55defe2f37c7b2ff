#pragma once

#include <string>

#include "monitor/phosphor.h"
#include "terminal/changed_bands.h"
#include "terminal/lit_map.h"

namespace linetrail::terminal {

// A sixel image of `rect` of the picture with a two-colour palette (black and `lit`),
// drawn with its top left corner at the cursor: every pixel, or with `before` (of the
// picture's size) only those that differ from it, the others left transparent.
void append_sixels(const LitMap& picture, const LitMap* before, graphics::Rect rect,
                   monitor::Rgb lit, std::string& out);

}  // namespace linetrail::terminal
