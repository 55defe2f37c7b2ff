#pragma once

#include <string>

#include "monitor/phosphor.h"
#include "terminal/cell_fit.h"
#include "terminal/changed_bands.h"
#include "terminal/lit_map.h"

namespace linetrail::terminal {

// Kitty graphics: the whole picture as image `id`, placed at the cursor over `grid`
// cells and replacing any earlier image of that id in place, or one rectangle of it
// written over the image's pixels. Each is a 1-bit PNG (`f=100`: a bit a pixel, where
// RGB would take 24), chunked, with replies off.
void append_kitty_image(const LitMap& picture, CellGrid grid, int id, monitor::Rgb lit,
                        std::string& out);
void append_kitty_rect(const LitMap& picture, graphics::Rect rect, int id, monitor::Rgb lit,
                       std::string& out);

}  // namespace linetrail::terminal
