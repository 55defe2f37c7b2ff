// The yardstick for LTVIDEO's speed: the same service (entry, stack, register
// contract, video memory through FS) drawing with a plain Bresenham loop, one pixel
// at a time with a bounds test each, in place of the shared rasteriser. Built the same
// way as LTVIDEO (LTBRES.COM, bench only). Its pixels need not be ours: only its
// speed is measured.
#include <cstdint>

#include "graphics/framebuffer.h"
#include "graphics/line_rasteriser.h"

namespace linetrail::graphics {
namespace {

template <Ink INK>
void plot(int x, int y) {
    if (!Framebuffer::contains(x, y)) {
        return;
    }
    const auto offset = static_cast<std::uint32_t>(
        reinterpret_cast<std::uintptr_t>(Framebuffer::row(y) + (x >> 3)));
    const auto mask = static_cast<std::uint8_t>(0x80U >> (x & 7));
    if constexpr (INK == Ink::Lit) {
        asm volatile("orb %1, %%fs:(%0)" : : "r"(offset), "q"(mask));
    } else {
        asm volatile("andb %1, %%fs:(%0)" : : "r"(offset), "q"(static_cast<std::uint8_t>(~mask)));
    }
}

template <Ink INK>
void bresenham(Point a, Point b) {
    const int dx = a.x < b.x ? b.x - a.x : a.x - b.x;
    const int dy = a.y < b.y ? a.y - b.y : b.y - a.y;  // -|dy|
    const int step_x = a.x < b.x ? 1 : -1;
    const int step_y = a.y < b.y ? 1 : -1;
    int error = dx + dy;
    for (;;) {
        plot<INK>(a.x, a.y);
        if (a.x == b.x && a.y == b.y) {
            return;
        }
        const int twice = 2 * error;
        if (twice >= dy) {
            error += dy;
            a.x += step_x;
        }
        if (twice <= dx) {
            error += dx;
            a.y += step_y;
        }
    }
}

}  // namespace

void draw_line(Framebuffer& /*screen*/, Point a, Point b, Ink ink) {
    if (ink == Ink::Lit) {
        bresenham<Ink::Lit>(a, b);
    } else {
        bresenham<Ink::Dark>(a, b);
    }
}

}  // namespace linetrail::graphics
