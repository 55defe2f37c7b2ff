#include "ltvideo/vga_screen.h"

#include <array>
#include <cstdint>

#include "graphics/framebuffer.h"
#include "io_ports.h"

// The 720 x 348 screen on a VGA, and why each register holds what it does.
//
// The BIOS sets mode 12h first: 640 x 480 planar graphics, video memory at A000h,
// 8-pixel characters, one bit a pixel in each of four planes. Then:
//
//   Dots: the 28.322 MHz clock of the VGA's 720-dot text modes (Misc Output bits 2-3
//   = 01), so 720 pixels take the time 720 dots take in text mode: 90 characters of 8
//   dots shown (CRTC 01h = 89) of 112 a line (CRTC 00h = 107, total less 5), 31.6 kHz
//   a line as in every VGA mode. Blanking from character 90 to 110 (CRTC 02h, 03h and
//   05h bit 7), retrace from 96 to 109 (CRTC 04h, 05h), the text mode's dot positions.
//
//   Lines: the 350-line mode's frame, 449 lines at 70 Hz (CRTC 06h, with bit 8 in
//   07h), 348 of them shown (CRTC 12h = 347 with bit 8 in 07h), retrace at lines
//   387-389 (10h, 11h), blanking 355-442 (15h, 16h); sync polarity for 350 lines
//   (Misc Output bits 6-7 = 10), so a monitor fills its height with them.
//
//   Memory: 90 bytes a row (CRTC 13h, the offset, = 45 words), rows from byte
//   Framebuffer::ORIGIN of segment A000h on (CRTC 0Ch, 0Dh, the start address). One
//   bit a pixel: only plane 0 is written (Sequencer 02h = 01h) and shown (Attribute
//   12h = 01h), read back from plane 0 (Graphics 04h = 0) in write mode 0 with no
//   rotation, function or set/reset (Graphics 01h, 03h, 05h = 0, bit mask 08h = FFh),
//   so video memory behaves as plain memory to the rasteriser. Pixel value 1 is
//   white (Attribute palette 1 = 3Fh), 0 black.
//
// The BIOS keeps 12h as its mode number (function 0Fh still reports it).

namespace linetrail::dos {
namespace {

constexpr std::uint16_t SEQUENCER = 0x3C4;
constexpr std::uint16_t MISC_OUTPUT_WRITE = 0x3C2;
constexpr std::uint16_t CRTC = 0x3D4;
constexpr std::uint16_t GRAPHICS = 0x3CE;
constexpr std::uint16_t ATTRIBUTE = 0x3C0;
constexpr std::uint16_t INPUT_STATUS_1 = 0x3DA;

constexpr std::uint8_t MISC_OUTPUT = 0xA7;  // 350-line sync, page 1, 28 MHz, RAM, 3Dxh

struct Register {
    std::uint8_t index;
    std::uint8_t value;
};

constexpr std::uint8_t start_high = graphics::Framebuffer::ORIGIN >> 8U;
constexpr std::uint8_t start_low = graphics::Framebuffer::ORIGIN & 0xFFU;

// CRTC 11h goes last: its bit 7 write-protects 00h-07h, which are written first
// with it clear.
constexpr std::array<Register, 18> CRTC_REGISTERS{{
    {0x11, 0x05},        // unprotected, vertical retrace end (below)
    {0x00, 0x6B},        // horizontal total: 112 characters
    {0x01, 0x59},        // horizontal display end: 90 characters
    {0x02, 0x5A},        // horizontal blanking start: 90
    {0x03, 0x8E},        // horizontal blanking end: 110 (bits 0-4; bit 5 in 05h)
    {0x04, 0x60},        // horizontal retrace start: 96
    {0x05, 0x8D},        // blanking end bit 5; horizontal retrace end: 109
    {0x06, 0xBF},        // vertical total: 449 lines (447, bit 8 in 07h)
    {0x07, 0x1F},        // bit 8 of total, display end, retrace start, blanking start, line compare
    {0x08, 0x00},        // no preset row scan
    {0x09, 0x40},        // one scan line a row; bit 9 of line compare
    {0x0C, start_high},  // start address
    {0x0D, start_low},
    {0x10, 0x83},  // vertical retrace start: 387
    {0x12, 0x5B},  // vertical display end: 348 lines (347)
    {0x13, 0x2D},  // offset: 45 words, 90 bytes a row
    {0x15, 0x63},  // vertical blanking start: 355
    {0x16, 0xBA},  // vertical blanking end: 442
}};
constexpr Register CRTC_PROTECT{0x11, 0x85};  // retrace end 389, 00h-07h protected

constexpr std::array<Register, 6> GRAPHICS_REGISTERS{{
    {0x00, 0x00},  // set/reset
    {0x01, 0x00},  // set/reset off
    {0x03, 0x00},  // no rotation, data replaces
    {0x04, 0x00},  // reads come from plane 0
    {0x05, 0x00},  // write mode 0, read mode 0
    {0x08, 0xFF},  // every bit written
}};

inline void out_indexed(std::uint16_t port, Register r) {
    out_byte(port, r.index);
    out_byte(static_cast<std::uint16_t>(port + 1), r.value);
}

// The attribute controller takes index and value on one port, in turn; reading
// Input Status 1 puts it back to expecting an index. Bit 5 of the index gives the
// palette back to the display once the palette registers are written.
void out_attribute(Register r) {
    static_cast<void>(in_byte(INPUT_STATUS_1));
    out_byte(ATTRIBUTE, r.index);
    out_byte(ATTRIBUTE, r.value);
}

void set_bios_mode(std::uint8_t mode) {
    std::uint16_t ax = mode;
    asm volatile("int $0x10" : "+a"(ax) : : "cc", "memory", "bx", "cx", "dx", "si", "di");
}

}  // namespace

bool vga_present() {
    // Function 1Ah, read display combination: AL = 1Ah when supported, BL = the
    // active display, 07h (monochrome) or 08h (colour) for a VGA.
    std::uint16_t ax = 0x1A00;
    std::uint16_t bx = 0;
    asm volatile("int $0x10" : "+a"(ax), "=b"(bx) : : "cc", "cx", "dx", "si", "di");
    const auto display = static_cast<std::uint8_t>(bx & 0xFFU);
    return (ax & 0xFFU) == 0x1A && (display == 0x07 || display == 0x08);
}

void show_screen() {
    set_bios_mode(0x12);

    out_indexed(SEQUENCER, {0x00, 0x01});  // synchronous reset while the clock changes
    out_byte(MISC_OUTPUT_WRITE, MISC_OUTPUT);
    out_indexed(SEQUENCER, {0x00, 0x03});
    out_indexed(SEQUENCER, {0x02, 0x01});  // write plane 0 only

    for (const Register r : CRTC_REGISTERS) {
        out_indexed(CRTC, r);
    }
    out_indexed(CRTC, CRTC_PROTECT);
    for (const Register r : GRAPHICS_REGISTERS) {
        out_indexed(GRAPHICS, r);
    }
    out_attribute({0x00, 0x00});  // pixel 0: black
    out_attribute({0x01, 0x3F});  // pixel 1: white
    out_attribute({0x11, 0x00});  // black border
    out_attribute({0x12, 0x01});  // only plane 0 shown
    static_cast<void>(in_byte(INPUT_STATUS_1));
    out_byte(ATTRIBUTE, 0x20);  // palette back to the display

    // Mode 12h cleared video memory: the screen starts dark.
}

void restore_text_mode() {
    set_bios_mode(0x03);
}

}  // namespace linetrail::dos
