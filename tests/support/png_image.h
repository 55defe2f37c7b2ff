#pragma once

#include <cstdint>
#include <filesystem>
#include <span>

#include "graphics/framebuffer.h"
#include "pixel_grid.h"

namespace linetrail::testing {

// A PNG file decoded to one grey byte a pixel (libpng's own conversion, whatever the
// file's colour type). Throws std::runtime_error, with libpng's reason, when the file
// cannot be read or decoded.
[[nodiscard]] GreyImage read_png(const std::filesystem::path& path);

// A PNG held in memory decoded to 0xRRGGBB a pixel (libpng's own conversion, whatever
// its colour type and depth). Throws std::runtime_error, with libpng's reason, when it
// cannot be decoded.
[[nodiscard]] Capture decode_png(std::span<const std::uint8_t> bytes);

// The screen a 720 x 348 PNG shows, a pixel lit where it is brighter than mid-grey;
// throws std::runtime_error when the file is no PNG of the screen's size.
[[nodiscard]] graphics::Framebuffer read_png_screen(const std::filesystem::path& path);

}  // namespace linetrail::testing
