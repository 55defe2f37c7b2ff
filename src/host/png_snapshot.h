#pragma once

#include <cstddef>
#include <functional>
#include <span>
#include <stdexcept>
#include <vector>

#include "graphics/framebuffer.h"

namespace linetrail::host {

// libpng failed; what() says how, in one line.
class PngEncodingError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Takes each piece of the PNG as libpng writes it. It may throw: what it throws is
// carried past libpng's frames and thrown again from write_png.
using PngSink = std::function<void(std::span<const std::byte>)>;

// Writes the screen as a 720 x 348 one-bit greyscale PNG to `sink`: lit pixels 1
// (white), dark pixels 0 (black). Throws what the sink threw, std::bad_alloc, or
// PngEncodingError; libpng itself prints nothing.
void write_png(const graphics::Framebuffer& screen, const PngSink& sink);

// The same PNG, as bytes.
[[nodiscard]] std::vector<std::byte> encode_png(const graphics::Framebuffer& screen);

}  // namespace linetrail::host
