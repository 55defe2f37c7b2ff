#pragma once

#include "graphics/framebuffer.h"
#include "graphics/line_rasteriser.h"

namespace linetrail::graphics {

// The pixel rule of draw_line written as plainly as possible: one pixel at a time,
// with a bounds test for each. It is the yardstick the fast rasteriser is checked
// against pixel for pixel, and the per-pixel baseline in the benchmarks.
void draw_line_reference(Framebuffer& screen, Point a, Point b, Ink ink);

}  // namespace linetrail::graphics
