#pragma once

#include <cstdint>

#include "platform/registers.h"

// The DOS machine's interrupts: the CPU's own. The program's side issues the real
// INT instruction; what answers is whatever handler the vector table of the PC holds
// (our resident service for 10h once LTVIDEO is installed, else the BIOS).

namespace linetrail::platform {

inline constexpr std::uint8_t VIDEO_INTERRUPT = 0x10;

// Issues software interrupt `number` (a constant) with the frame's AX, BX, CX and DX,
// and stores them back as the handler leaves them. Every other register the handler
// might change is declared clobbered, so the caller keeps nothing in one.
[[gnu::always_inline]] inline void issue_interrupt(std::uint8_t number, RegisterFrame& frame) {
    asm volatile("int %[number]"
                 : "+a"(frame.ax), "+b"(frame.bx), "+c"(frame.cx), "+d"(frame.dx)
                 : [number] "i"(number)
                 : "cc", "memory", "esi", "edi");
}

}  // namespace linetrail::platform
