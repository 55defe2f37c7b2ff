#include "terminal/cell_fit.h"

#include <algorithm>
#include <cmath>

#include "graphics/framebuffer.h"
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

ImageFit fit_image(CellGrid room, graphics::Size cell, monitor::Aspect aspect, int row_unit) {
    constexpr int SCREEN_ROWS = graphics::Framebuffer::HEIGHT;
    const graphics::Size pixels{std::max(room.columns, 1) * cell.width,
                                std::max(room.rows, 1) * cell.height};
    graphics::Rect fitted = monitor::fit_picture_rect(pixels, aspect);
    ImageFit fit;
    const int multiple = fitted.height / SCREEN_ROWS;
    if (multiple > 0 && WHOLE_MULTIPLE_SHARE_DENOMINATOR * multiple * SCREEN_ROWS >=
                            WHOLE_MULTIPLE_SHARE_NUMERATOR * fitted.height) {
        fit.scale = multiple;
        fitted = monitor::fit_picture_rect({fitted.width, multiple * SCREEN_ROWS}, aspect);
    }
    row_unit = std::max(row_unit, 1);
    if (fitted.height % row_unit != 0 && fitted.height > row_unit) {
        fitted =
            monitor::fit_picture_rect({fitted.width, fitted.height / row_unit * row_unit}, aspect);
    }
    fit.cells = {(fitted.width + cell.width - 1) / cell.width,
                 (fitted.height + cell.height - 1) / cell.height};
    fit.area = {fit.cells.columns * cell.width, fit.cells.rows * cell.height};
    if (fit.area.height >= row_unit) {
        fit.area.height -= fit.area.height % row_unit;  // still holds the image: it is whole units
    }
    fit.image = {(fit.area.width - fitted.width) / 2, (fit.area.height - fitted.height) / 2,
                 fitted.width, fitted.height};
    // A whole multiple starts a whole number of screen rows from the top, so screen rows
    // fall into cells (and sixels) alike and a changed one reaches as few as it can.
    if (fit.scale > 1) {
        fit.image.y -= fit.image.y % fit.scale;
    }
    return fit;
}

}  // namespace linetrail::terminal
