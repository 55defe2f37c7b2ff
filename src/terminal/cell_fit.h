#pragma once

#include "graphics/rect.h"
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

// An image of the screen is drawn at a whole multiple of the screen's rows (every row
// equally tall) when that is at least this share of the height that fills the room;
// in less, at the height that fills it. Three quarters: the whole multiple never
// costs more than a quarter of the picture's height, and from three times the
// screen's rows on it always is the larger (n / (n + 1) is then at least 3/4).
inline constexpr int WHOLE_MULTIPLE_SHARE_NUMERATOR = 3;
inline constexpr int WHOLE_MULTIPLE_SHARE_DENOMINATOR = 4;

// Where an image of the screen goes in a room of whole cells.
struct ImageFit {
    CellGrid cells;        // the fewest that hold the image
    graphics::Size area;   // what is sent, from the cells' top left: the image, black around
    graphics::Rect image;  // in the area, centred (at a whole multiple, down to a whole
                           // number of its rows from the top)
    int scale = 0;         // the whole multiple of the screen's rows, or 0 for none
    friend constexpr bool operator==(const ImageFit&, const ImageFit&) = default;
};

// The image of the screen in `room`, for cells of `cell` pixels: the largest of the
// picture's shape, or the largest whole multiple of the screen's rows where that is
// at least the share above of it. The area sent is the cells' width and as many of
// their rows as make whole units of `row_unit`: a sixel's 6 rows, which some
// terminals draw whole however few of them an image has left (Konsole paints the
// rest of the last one), so an image taller than a whole number of them would reach
// below its cells; the image's height is whole units too.
[[nodiscard]] ImageFit fit_image(CellGrid room, graphics::Size cell, monitor::Aspect aspect,
                                 int row_unit = 1);

}  // namespace linetrail::terminal
