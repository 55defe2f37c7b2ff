#include "graphics/reference_line.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace linetrail::graphics {
namespace {

// Floor division for a positive divisor.
constexpr long long floor_div(long long numerator, long long divisor) {
    const long long quotient = numerator / divisor;
    return (numerator % divisor < 0) ? quotient - 1 : quotient;
}

inline void plot(Framebuffer& screen, int x, int y, Ink ink) {
    Framebuffer::set_in_row(screen.row(y), x, ink == Ink::Lit);
}

// Steps the major axis from `start` to `end` (start.major <= end.major) over the part
// of it that lies within [0, major_size), tracking the rounded minor coordinate
// exactly with an integer remainder. `place` maps (major, minor) to a pixel.
template <typename Place>
void step_line(int start_major, int start_minor, int end_major, int end_minor, int major_size,
               int minor_size, Place place) {
    const long long run = end_major - start_major;   // >= 0
    const long long rise = end_minor - start_minor;  // |rise| <= run
    if (run == 0) {
        if (start_major >= 0 && start_major < major_size && start_minor >= 0 &&
            start_minor < minor_size) {
            place(start_major, start_minor);
        }
        return;
    }
    const int first = std::max(start_major, 0);
    const int last = std::min(end_major, major_size - 1);
    if (first > last) {
        return;
    }
    // minor(m) = start_minor + floor((2 * rise * (m - start_major) + run) / (2 * run))
    const long long divisor = 2 * run;
    const long long numerator = 2 * rise * (first - start_major) + run;
    long long minor = start_minor + floor_div(numerator, divisor);
    long long remainder = numerator - floor_div(numerator, divisor) * divisor;  // [0, divisor)
    for (int major = first; major <= last; ++major) {
        if (minor >= 0 && minor < minor_size) {
            place(major, static_cast<int>(minor));
        }
        remainder += 2 * rise;
        if (remainder >= divisor) {
            remainder -= divisor;
            ++minor;
        } else if (remainder < 0) {
            remainder += divisor;
            --minor;
        }
    }
}

}  // namespace

void draw_line_reference(Framebuffer& screen, Point a, Point b, Ink ink) {
    const int dx = std::abs(b.x - a.x);
    const int dy = std::abs(b.y - a.y);
    if (dx >= dy) {
        if (a.x > b.x) {
            std::swap(a, b);
        }
        step_line(a.x, a.y, b.x, b.y, Framebuffer::WIDTH, Framebuffer::HEIGHT,
                  [&](int x, int y) { plot(screen, x, y, ink); });
    } else {
        if (a.y > b.y) {
            std::swap(a, b);
        }
        step_line(a.y, a.x, b.y, b.x, Framebuffer::HEIGHT, Framebuffer::WIDTH,
                  [&](int y, int x) { plot(screen, x, y, ink); });
    }
}

}  // namespace linetrail::graphics
