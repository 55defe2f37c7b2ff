#pragma once

#include <optional>
#include <vector>

#include "graphics/framebuffer.h"
#include "graphics/rect.h"

namespace linetrail::graphics {

// The smallest rectangle holding every pixel that differs between the two screens,
// or nothing when they are equal.
[[nodiscard]] std::optional<Rect> changed_rect(const Framebuffer& before, const Framebuffer& after);

// The pixels that differ between the two screens as rectangles that hold every one of
// them and few others, for a display that pays for every pixel it redraws: one
// rectangle over the whole change would hold most of the screen whenever the change is
// a segment drawn here and one erased there. The screen is cut into bands of
// CHANGE_BAND_ROWS rows; in each band, differing bytes less than CHANGE_GAP_BYTES
// apart make one rectangle, narrowed to the differing pixels; a rectangle is joined to
// one reaching down to its band when their union holds at most `join_cost` pixels more
// than the two (what another rectangle costs a display, in screen pixels). `out` gets
// them top to bottom (rectangles may overlap), and is empty when the screens are equal.
inline constexpr int CHANGE_BAND_ROWS = 8;
inline constexpr int CHANGE_GAP_BYTES = 4;
void changed_rects(const Framebuffer& before, const Framebuffer& after, int join_cost,
                   std::vector<Rect>& out);

}  // namespace linetrail::graphics
