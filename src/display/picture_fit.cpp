#include "display/picture_fit.h"

#include <algorithm>
#include <cmath>

#include "monitor/picture_scale.h"

namespace linetrail::display {

CellGrid fit_picture(CellGrid room, double cell_aspect, monitor::Aspect aspect) {
    const double shape = picture_aspect(aspect) / cell_aspect;  // columns per row
    const int rows = std::max(room.rows, 1);
    const int columns = std::max(room.columns, 1);
    const int wide = static_cast<int>(std::lround(shape * rows));
    if (wide <= columns) {
        return {std::max(wide, 1), rows};
    }
    return {columns, std::clamp(static_cast<int>(std::lround(columns / shape)), 1, rows)};
}

void resample_lit(const graphics::Framebuffer& screen, int width, int height, LitMap& map) {
    // The shared box rule, also when enlarging: 255 where lit, stored as 1.
    monitor::PictureScaler scaler(monitor::Enlarging::Cover);
    scaler.scale(screen, width, height, map.pixels);
    map.width = width;
    map.height = height;
    for (auto& pixel : map.pixels) {
        pixel = pixel != 0 ? 1 : 0;
    }
}

}  // namespace linetrail::display
