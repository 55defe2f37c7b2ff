#pragma once

#include <cstdint>

namespace linetrail::dos {

// Whether the display adapter is a VGA (or compatible): the 720 x 348 screen is made
// from the VGA's own registers.
[[nodiscard]] bool vga_present();

// Makes the 720 x 348 one-bit screen visible, dark, from BIOS mode 12h (640 x 480, 16
// colours, planar) and register changes; see vga_screen.cpp for each value.
void show_screen();

// Puts the BIOS's 80 x 25 colour text mode back (mode 3).
void restore_text_mode();

}  // namespace linetrail::dos
