#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "recording/lzw_encoder.h"

namespace linetrail::recording {

// Which colour indices each pixel of a frame's image may take, and which it takes.

// Pixels [x0, x1) of a framebuffer row (one bit a pixel) in a frame drawn over
// nothing: each its own colour.
void own_colours(const std::uint8_t* row, int x0, int x1, IndexChoice* out);

// The indices one row of a frame drawn over the one before may use, for pixels
// [x0, x1) of the rows `before` and `after` (framebuffer rows, one bit a pixel): a
// changed pixel must show its new colour; an unchanged one may show its colour or be
// transparent, whichever makes fewer codes (the encoder chooses).
void choose_indices(const std::uint8_t* before, const std::uint8_t* after, int x0, int x1,
                    IndexChoice* out);

// One index for every pixel among those it allows, such that the image, read as one
// line of pixels, changes index as seldom as possible: long runs of one index are what
// LZW codes in few codes. Ties go to the transparent index, then the lower one.
void fewest_runs(std::span<const IndexChoice> choices, std::vector<IndexChoice>& out);

// The image's data in the fewest bytes of a few ways of choosing its indices: every
// unchanged pixel transparent, every one its own colour, the fewest runs, or pixel by
// pixel while coding, leaning one way or the other. No one way is best for every
// frame: long runs of transparency suit sparse changes, colours suit dense ones.
// `scratch` is reused between calls, so a frame costs no allocation once it is large
// enough.
[[nodiscard]] std::vector<std::uint8_t> smallest_encoding(LzwEncoder& lzw,
                                                          std::span<const IndexChoice> choices,
                                                          std::vector<IndexChoice>& scratch);

}  // namespace linetrail::recording
