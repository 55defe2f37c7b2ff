#pragma once

#include <cstdint>

namespace linetrail::screen {

// The screen as the program sees it: its only way to draw is these two calls to the
// graphics service on video interrupt 10h. This is the caller's side of the
// interrupt; the service that answers it, with the framebuffer the displays show, is
// graphics::GraphicsService. Each call loads its registers and issues the interrupt
// once; nothing is read back, and whether a service is installed is never tested.

// Function 23h: AH = 23h, AL = colour, CX = x, DX = y. Sets the current point and colour.
void move_to(std::int16_t x, std::int16_t y, std::uint8_t colour);

// Function 24h: AH = 24h, CX = x, DX = y. Draws from the current point to (x, y) in
// the colour set by the preceding move_to.
void line_to(std::int16_t x, std::int16_t y);

}  // namespace linetrail::screen
