#pragma once

#include <cstdint>

// The PC's I/O ports, one byte at a time: how the VGA's registers are set (LTVIDEO's
// screen) and read back (the tests' tool).

namespace linetrail::dos {

inline void out_byte(std::uint16_t port, std::uint8_t value) {
    asm volatile("outb %0, %1" : : "a"(value), "d"(port));
}

[[nodiscard]] inline std::uint8_t in_byte(std::uint16_t port) {
    std::uint8_t value = 0;
    asm volatile("inb %1, %0" : "=a"(value) : "d"(port));
    return value;
}

}  // namespace linetrail::dos
