#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "graphics/rect.h"
#include "terminal/lit_map.h"
#include "terminal/terminal_query.h"

namespace linetrail::terminal {

// A sixel covers this many pixel rows: whole-cell bands are made whole sixels high.
inline constexpr int SIXEL_ROWS = 6;

enum class BandShape : std::uint8_t {
    JoinedRows,  // consecutive changed rows joined, from the left edge of a cell
    WholeCells,  // runs of changed whole cells, in bands of consecutive changed rows
                 // joined and whole sixels high
};

// Where `now` differs from `before` (pictures of one size, which differ nowhere
// outside `within`), as bands of whole cell rows in `shape`: only `within` is compared.
// Everything, as one band, when `before` is of another size.
[[nodiscard]] std::vector<graphics::Rect> changed_bands(const LitMap& before, const LitMap& now,
                                                        graphics::Size cell, BandShape shape,
                                                        graphics::Rect within);

// The smallest rectangle inside `area` holding every pixel of it where `now` differs
// from `before` (pictures of one size), or nothing when none does.
[[nodiscard]] std::optional<graphics::Rect> changed_part(const LitMap& before, const LitMap& now,
                                                         graphics::Rect area);

}  // namespace linetrail::terminal
