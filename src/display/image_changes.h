#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "display/picture_fit.h"
#include "display/terminal_query.h"
#include "monitor/phosphor.h"

namespace linetrail::display {

// A rectangle of a picture, in pixels: [x, x + width) by [y, y + height).
struct PixelRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    friend constexpr bool operator==(PixelRect, PixelRect) = default;
};

enum class BandShape : std::uint8_t {
    Rows,        // one band a changed cell row, as wide as its changed pixels
    JoinedRows,  // consecutive changed rows joined, from the left edge of a cell
    WholeCells,  // runs of changed whole cells, in bands of consecutive changed rows
                 // joined and whole sixels high
};

// Where `now` differs from `before` (pictures of one size), as bands of whole cell
// rows in `shape`. Everything, as one band, when `before` is of another size.
[[nodiscard]] std::vector<PixelRect> changed_bands(const LitMap& before, const LitMap& now,
                                                   PixelSize cell, BandShape shape);

// A sixel image of `rect` of the picture with a two-colour palette (black and `lit`),
// drawn with its top left corner at the cursor: every pixel, or with `before` (of the
// picture's size) only those that differ from it, the others left transparent.
void append_sixels(const LitMap& picture, const LitMap* before, PixelRect rect, monitor::Rgb lit,
                   std::string& out);

// Kitty graphics: the whole picture as image `id`, placed at the cursor over `grid`
// cells and replacing any earlier image of that id in place, or one rectangle of it
// written over the image's pixels. Compressed (zlib), chunked, with replies off.
void append_kitty_image(const LitMap& picture, CellGrid grid, int id, monitor::Rgb lit,
                        std::string& out);
void append_kitty_rect(const LitMap& picture, PixelRect rect, int id, monitor::Rgb lit,
                       std::string& out);

}  // namespace linetrail::display
