#pragma once

#include <optional>

#include "graphics/framebuffer.h"

namespace linetrail::recording {

// A rectangle of pixels: columns x .. x + width - 1, rows y .. y + height - 1.
struct Rect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    [[nodiscard]] int right() const { return x + width; }    // one past the last column
    [[nodiscard]] int bottom() const { return y + height; }  // one past the last row
    friend constexpr bool operator==(const Rect&, const Rect&) = default;
};

inline constexpr Rect FULL_SCREEN{0, 0, graphics::Framebuffer::WIDTH,
                                  graphics::Framebuffer::HEIGHT};

// The smallest rectangle holding every pixel that differs between the two screens,
// or nothing when they are equal.
[[nodiscard]] std::optional<Rect> changed_rect(const graphics::Framebuffer& before,
                                               const graphics::Framebuffer& after);

}  // namespace linetrail::recording
