#pragma once

#include <cstdint>
#include <vector>

#include "graphics/rect.h"
#include "terminal/lit_map.h"
#include "terminal/terminal_query.h"

namespace linetrail::terminal {

// A sixel covers this many pixel rows: whole-cell bands are made whole sixels high.
inline constexpr int SIXEL_ROWS = 6;

enum class BandShape : std::uint8_t {
    Rows,        // one band a changed cell row, as wide as its changed pixels
    JoinedRows,  // consecutive changed rows joined, from the left edge of a cell
    WholeCells,  // runs of changed whole cells, in bands of consecutive changed rows
                 // joined and whole sixels high
};

// Where `now` differs from `before` (pictures of one size), as bands of whole cell
// rows in `shape`. Everything, as one band, when `before` is of another size.
[[nodiscard]] std::vector<graphics::Rect> changed_bands(const LitMap& before, const LitMap& now,
                                                        graphics::Size cell, BandShape shape);

}  // namespace linetrail::terminal
