#pragma once

#include "monitor/phosphor.h"

namespace linetrail::terminal {

struct CellGrid {
    int columns = 0;
    int rows = 0;
    friend constexpr bool operator==(CellGrid, CellGrid) = default;
};

// The largest picture, in whole cells, that fits `room` and keeps the aspect, for
// cells `cell_aspect` (width over height) in shape. At least one cell each way.
[[nodiscard]] CellGrid fit_picture(CellGrid room, double cell_aspect, monitor::Aspect aspect);

}  // namespace linetrail::terminal
