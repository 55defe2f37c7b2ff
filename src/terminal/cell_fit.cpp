#include "terminal/cell_fit.h"

#include <algorithm>
#include <cmath>

#include "monitor/picture_scale.h"

namespace linetrail::terminal {

CellGrid fit_picture(CellGrid room, double cell_aspect, monitor::Aspect aspect) {
    const double shape = monitor::picture_aspect(aspect) / cell_aspect;  // columns per row
    const int rows = std::max(room.rows, 1);
    const int columns = std::max(room.columns, 1);
    const int wide = static_cast<int>(std::lround(shape * rows));
    if (wide <= columns) {
        return {std::max(wide, 1), rows};
    }
    return {columns, std::clamp(static_cast<int>(std::lround(columns / shape)), 1, rows)};
}

}  // namespace linetrail::terminal
