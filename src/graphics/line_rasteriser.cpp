#include "graphics/line_rasteriser.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace linetrail::graphics {
namespace {

constexpr int WIDTH = Framebuffer::WIDTH;
constexpr int HEIGHT = Framebuffer::HEIGHT;
constexpr int PITCH = Framebuffer::PITCH;

// The widest access used for a horizontal run, and the last byte of a row where such
// an access can start without leaving the row.
constexpr int WINDOW_BYTES = 8;
constexpr int LAST_WINDOW = PITCH - WINDOW_BYTES;
constexpr std::uint64_t ALL_BITS = ~std::uint64_t{0};

// How the minor coordinate advances along the major axis. After k steps it has moved
// j(k) = floor((2 s k + run - e) / (2 run)) pixels away from the first end, where s
// is |rise| and e is 1 when the minor coordinate decreases and 0 when it increases.
// This is the ideal line rounded with halves towards +: rounding up a half when
// moving towards + and not when moving towards -. j(k) never decreases, and grows by
// at most one a step because s <= run.
struct Slope {
    long long run = 1;   // major-axis length, > 0
    long long rise = 0;  // |minor-axis length|, 0 < rise <= run
    long long down = 0;  // e above: 1 when the minor coordinate decreases

    [[nodiscard]] long long offset_at(long long k) const {
        return (2 * rise * k + run - down) / (2 * run);
    }
    // The first step k at which the offset reaches j (j >= 1).
    [[nodiscard]] long long first_step_at(long long j) const {
        return ((2 * j - 1) * run + down + 2 * rise - 1) / (2 * rise);
    }
};

template <Ink INK>
inline void modify_byte(std::uint8_t* byte, unsigned mask) {
    if constexpr (INK == Ink::Lit) {
        *byte = static_cast<std::uint8_t>(*byte | mask);
    } else {
        *byte = static_cast<std::uint8_t>(*byte & ~mask);
    }
}

// A mask with pixel 0 at bit 63 in the byte order of memory, so that an eight-byte
// load sees the screen's most-significant-bit-first bytes in pixel order.
inline std::uint64_t to_memory_order(std::uint64_t big_endian) {
    if constexpr (std::endian::native == std::endian::little) {
        return __builtin_bswap64(big_endian);
    } else {
        return big_endian;
    }
}

template <Ink INK>
inline void modify_window(std::uint8_t* window, std::uint64_t big_endian_mask) {
    const std::uint64_t mask = to_memory_order(big_endian_mask);
    std::uint64_t bits = 0;
    std::memcpy(&bits, window, sizeof bits);
    if constexpr (INK == Ink::Lit) {
        bits |= mask;
    } else {
        bits &= ~mask;
    }
    std::memcpy(window, &bits, sizeof bits);
}

// The sequence (n + i s) / d, i = 0, 1, 2..., for n >= 0, s >= 0 and 0 < d < 2^17, in
// 32.32 fixed point with the start and the step both rounded up. After i steps the
// error is below (i + 1) / 2^32, while a quotient that is not whole lies at least 1/d
// below the next whole number, so the whole part stays exact while (i + 1) d < 2^32:
// some 2^15 steps, and no line steps over more than the 720 columns or 348 rows of
// the screen.
class FixedQuotient {
  public:
    static constexpr int FRACTION_BITS = 32;

    static FixedQuotient of(long long numerator, long long step, long long divisor) {
        return {ceil_fixed(numerator, divisor), ceil_fixed(step, divisor)};
    }

    [[nodiscard]] std::uint64_t whole() const { return value_ >> FRACTION_BITS; }
    void advance() { value_ += step_; }
    // Adds a whole number, which may be negative (the arithmetic wraps).
    void offset(long long whole_part) {
        value_ += static_cast<std::uint64_t>(whole_part) << FRACTION_BITS;
    }

  private:
    FixedQuotient(std::uint64_t value, std::uint64_t step) : value_(value), step_(step) {}

    static std::uint64_t ceil_fixed(long long numerator, long long divisor) {
        const auto d = static_cast<std::uint64_t>(divisor);
        const auto n = static_cast<std::uint64_t>(numerator);
        return ((n / d) << FRACTION_BITS) + (((n % d) << FRACTION_BITS) + d - 1) / d;
    }

    std::uint64_t value_ = 0;
    std::uint64_t step_ = 0;
};

// Columns first..last (0 <= first <= last < WIDTH) of one row.
template <Ink INK>
inline void draw_run(std::uint8_t* row, int first, int last) {
    const int window = std::min(first >> 3, LAST_WINDOW);
    const int from = first - 8 * window;
    const int to = last - 8 * window;
    if (to < 64) {
        // One unaligned eight-byte access covers every run of up to 57 pixels, and
        // nearly every run of a line that is not almost horizontal.
        const std::uint64_t mask = (ALL_BITS >> from) & ~((ALL_BITS >> 1) >> to);
        modify_window<INK>(row + window, mask);
        return;
    }
    const int first_byte = first >> 3;
    const int last_byte = last >> 3;
    modify_byte<INK>(row + first_byte, 0xFFU >> (first & 7));
    std::memset(row + first_byte + 1, INK == Ink::Lit ? 0xFF : 0x00,
                static_cast<std::size_t>(last_byte - first_byte - 1));
    modify_byte<INK>(row + last_byte, (0xFF00U >> ((last & 7) + 1)) & 0xFFU);
}

// Ends a run that started inside the eight-byte window at byte `window` of the row,
// whose bits from the start on are `from_start`, at column `last`, which may lie
// beyond the window.
template <Ink INK>
inline void draw_window_run(std::uint8_t* row, int window, std::uint64_t from_start, int last) {
    const int to = last - 8 * window;
    if (to < 64) {
        modify_window<INK>(row + window, from_start & ~((ALL_BITS >> 1) >> to));
        return;
    }
    modify_window<INK>(row + window, from_start);
    draw_run<INK>(row, 8 * window + 64, last);
}

// A line with |dy| <= dx, dx > 0, drawn left to right one horizontal run per row.
template <Ink INK>
void draw_x_major(Framebuffer& screen, Point left, Point right) {
    const int run = right.x - left.x;
    const int k_low = std::max(0, -left.x);
    const int k_high = std::min(run, WIDTH - 1 - left.x);
    if (k_low > k_high) {
        return;
    }
    const int rise = right.y - left.y;
    if (rise == 0) {
        if (left.y >= 0 && left.y < HEIGHT) {
            draw_run<INK>(screen.row(left.y), left.x + k_low, left.x + k_high);
        }
        return;
    }
    const Slope slope{run, std::abs(rise), rise < 0 ? 1 : 0};
    const int step = rise < 0 ? -1 : 1;

    // The offsets j whose row is on the screen, then those the visible columns reach.
    const int j_low = std::max(0, rise < 0 ? left.y - (HEIGHT - 1) : -left.y);
    const int j_high =
        std::min(static_cast<int>(slope.rise), rise < 0 ? left.y : HEIGHT - 1 - left.y);
    const int j_first = std::max(j_low, static_cast<int>(slope.offset_at(k_low)));
    const int j_last = std::min(j_high, static_cast<int>(slope.offset_at(k_high)));
    if (j_first > j_last) {
        return;
    }
    // Every offset between j_first and j_last has at least one visible column, since
    // the offset grows by at most one a step.
    int k = j_first == 0 ? k_low : std::max(k_low, static_cast<int>(slope.first_step_at(j_first)));
    const int k_last =
        j_last == slope.rise
            ? k_high
            : std::min(k_high, static_cast<int>(slope.first_step_at(j_last + 1)) - 1);

    // The column where the next row starts, relative to an eight-byte window of the
    // row, in fixed point: one shift a row gives the mask of the run (the bits from
    // the run's start up to, not including, the next row's start).
    const long long divisor = 2 * slope.rise;
    FixedQuotient next = FixedQuotient::of(
        (2LL * (j_first + 1) - 1) * run + slope.down + divisor - 1, 2LL * run, divisor);
    int start = left.x + k;
    int window = std::min(start >> 3, LAST_WINDOW);
    next.offset(left.x - 8 * window);
    std::uint64_t from_start = ALL_BITS >> (start - 8 * window);

    std::uint8_t* row = screen.row(left.y + step * j_first);
    const std::ptrdiff_t row_step = static_cast<std::ptrdiff_t>(step) * PITCH;
    for (int rows = j_last - j_first; rows > 0; --rows) {
        const std::uint64_t shift = next.whole();
        if (shift < 64) [[likely]] {
            const std::uint64_t from_next = ALL_BITS >> shift;
            modify_window<INK>(row + window, from_start & ~from_next);
            from_start = from_next;
        } else {
            // The run leaves the window: finish it, and move the window to the next
            // row's start.
            start = 8 * window + static_cast<int>(shift);
            draw_window_run<INK>(row, window, from_start, start - 1);
            const int moved = std::min(start >> 3, LAST_WINDOW);
            next.offset(8 * (window - moved));
            window = moved;
            from_start = ALL_BITS >> (start - 8 * window);
        }
        next.advance();
        row += row_step;
    }
    draw_window_run<INK>(row, window, from_start, left.x + k_last);
}

// A line with |dx| < dy, drawn top to bottom one pixel per row.
template <Ink INK>
void draw_y_major(Framebuffer& screen, Point top, Point bottom) {
    const int run = bottom.y - top.y;
    int k_first = std::max(0, -top.y);
    int k_last = std::min(run, HEIGHT - 1 - top.y);
    if (k_first > k_last) {
        return;
    }
    const int rise = bottom.x - top.x;
    std::uint8_t* const origin = screen.row(0);
    if (rise == 0) {
        if (top.x < 0 || top.x >= WIDTH) {
            return;
        }
        const auto mask = 0x80U >> (top.x & 7);
        std::uint8_t* byte =
            origin + static_cast<std::ptrdiff_t>(top.y + k_first) * PITCH + (top.x >> 3);
        for (int k = k_first; k <= k_last; ++k, byte += PITCH) {
            modify_byte<INK>(byte, mask);
        }
        return;
    }
    const Slope slope{run, std::abs(rise), rise < 0 ? 1 : 0};

    // Restrict the steps to those whose column is on the screen.
    const int j_low = std::max(0, rise < 0 ? top.x - (WIDTH - 1) : -top.x);
    const int j_high = std::min(static_cast<int>(slope.rise), rise < 0 ? top.x : WIDTH - 1 - top.x);
    if (j_low > j_high) {
        return;
    }
    if (j_low > 0) {
        k_first = std::max(k_first, static_cast<int>(slope.first_step_at(j_low)));
    }
    if (j_high < slope.rise) {
        k_last = std::min(k_last, static_cast<int>(slope.first_step_at(j_high + 1)) - 1);
    }
    if (k_first > k_last) {
        return;
    }

    // The column's distance from the first end, in fixed point; one step adds
    // 2 rise / (2 run).
    FixedQuotient offset =
        FixedQuotient::of(2 * slope.rise * k_first + run - slope.down, 2 * slope.rise, 2LL * run);
    std::uint8_t* row = screen.row(top.y + k_first);
    const bool leftwards = rise < 0;
    for (int rows = k_last - k_first;; --rows) {
        const auto j = static_cast<int>(offset.whole());
        const int x = leftwards ? top.x - j : top.x + j;
        modify_byte<INK>(row + (x >> 3), 0x80U >> (x & 7));
        if (rows == 0) {
            break;
        }
        offset.advance();
        row += PITCH;
    }
}

template <Ink INK>
void draw_line_in(Framebuffer& screen, Point a, Point b) {
    if (std::abs(b.x - a.x) >= std::abs(b.y - a.y)) {
        if (a.x > b.x) {
            std::swap(a, b);
        }
        if (a.x == b.x) {
            // Both ends are the same point.
            if (Framebuffer::contains(a.x, a.y)) {
                modify_byte<INK>(screen.row(a.y) + (a.x >> 3), 0x80U >> (a.x & 7));
            }
            return;
        }
        draw_x_major<INK>(screen, a, b);
    } else {
        if (a.y > b.y) {
            std::swap(a, b);
        }
        draw_y_major<INK>(screen, a, b);
    }
}

}  // namespace

void draw_line(Framebuffer& screen, Point a, Point b, Ink ink) {
    if (ink == Ink::Lit) {
        draw_line_in<Ink::Lit>(screen, a, b);
    } else {
        draw_line_in<Ink::Dark>(screen, a, b);
    }
}

}  // namespace linetrail::graphics
