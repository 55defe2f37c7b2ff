#pragma once

#include <cstdint>
#include <vector>

#include "graphics/framebuffer.h"
#include "monitor/phosphor.h"
#include "monitor/picture_scale.h"

namespace linetrail::display {

struct CellGrid {
    int columns = 0;
    int rows = 0;
    friend constexpr bool operator==(CellGrid, CellGrid) = default;
};

// Width over height of the picture as shown (the monitor's rule).
using monitor::picture_aspect;

// The largest picture, in whole cells, that fits `room` and keeps the aspect, for
// cells `cell_aspect` (width over height) in shape. At least one cell each way.
[[nodiscard]] CellGrid fit_picture(CellGrid room, double cell_aspect, monitor::Aspect aspect);

// The screen resampled to width x height, one byte per pixel (1 = lit). Each target
// pixel covers a box of the screen and is lit when any screen pixel in that box is,
// so a one-pixel line never vanishes however far the screen is shrunk; enlarged, it
// is nearest-neighbour.
struct LitMap {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;

    [[nodiscard]] bool lit(int x, int y) const {
        return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                      static_cast<std::size_t>(x)] != 0;
    }
};

void resample_lit(const graphics::Framebuffer& screen, int width, int height, LitMap& map);

}  // namespace linetrail::display
