#include "graphics/line_rasteriser.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <type_traits>

namespace linetrail::graphics {
namespace {

// How this works: an x-major line is drawn one horizontal run per row, a y-major line
// one pixel per row, each row one read-modify-write of an unaligned window of the row.
// Most lines go in fixed blocks of rows through an 8-byte window placed once per
// block, sized so that the block's rows cannot leave it, so that a row needs no test
// (see draw_in_blocks and draw_steep_blocks); lines with longer runs use 16-byte
// windows, and nearly horizontal ones whole runs. Where runs start and which column a
// row's pixel is in come from a fixed-point quotient that is exact over the whole
// line, so stepping needs no branch. Clipping is worked out once per line, as the
// range of steps that land on the screen.

constexpr int WIDTH = Framebuffer::WIDTH;
constexpr int HEIGHT = Framebuffer::HEIGHT;
constexpr int PITCH = Framebuffer::PITCH;

// A wide window is 16 bytes, handled as one vector (SSE2 on x86-64; other targets get
// the same operations on two 64-bit halves), for runs too long for a narrow one.
using Window = std::uint64_t __attribute__((vector_size(16)));
constexpr int WINDOW_BYTES = static_cast<int>(sizeof(Window));
constexpr int WINDOW_BITS = 8 * WINDOW_BYTES;
// The last byte of a row where a window can start without leaving it.
constexpr int LAST_WINDOW = PITCH - WINDOW_BYTES;
// The longest run for which a run starting in a window always ends within the next
// window's width: the window's bits less the seven it may start into its first byte.
constexpr int MAX_WINDOW_RUN = WINDOW_BITS - 7;

// For each bit i of a window (bit 0 is the most significant bit of its first byte,
// as on the screen), the bytes of the mask of the bits from i to the window's end,
// then of the mask of the bits before i: side by side, so that a row reads one place,
// and as bytes, so that they are in memory order on any machine.
constexpr std::size_t MASK_PAIR_BYTES = 2 * sizeof(Window);
constexpr int MASK_PAIR_SHIFT = 5;  // log2(MASK_PAIR_BYTES)
static_assert(std::size_t{1} << MASK_PAIR_SHIFT == MASK_PAIR_BYTES);
alignas(
    MASK_PAIR_BYTES) constexpr std::array<std::uint8_t, (WINDOW_BITS + 1) * MASK_PAIR_BYTES> MASKS =
    [] {
        std::array<std::uint8_t, (WINDOW_BITS + 1) * MASK_PAIR_BYTES> masks{};
        for (int i = 0; i <= WINDOW_BITS; ++i) {
            for (int byte = 0; byte < WINDOW_BYTES; ++byte) {
                const int skip = i - 8 * byte;
                const auto from = static_cast<std::uint8_t>(skip <= 0   ? 0xFFU
                                                            : skip >= 8 ? 0U
                                                                        : 0xFFU >> skip);
                const auto at =
                    static_cast<std::size_t>(i) * MASK_PAIR_BYTES + static_cast<std::size_t>(byte);
                masks[at] = from;
                masks[at + sizeof(Window)] = static_cast<std::uint8_t>(~from);
            }
        }
        return masks;
    }();

// The masks of bit i, given as i * MASK_PAIR_BYTES.
inline Window from_at(std::size_t offset) {
    Window mask{};
    std::memcpy(&mask, MASKS.data() + offset, sizeof mask);
    return mask;
}
inline Window before_at(std::size_t offset) {
    Window mask{};
    std::memcpy(&mask, MASKS.data() + offset + sizeof(Window), sizeof mask);
    return mask;
}
inline Window from_bit(int i) {
    return from_at(static_cast<std::size_t>(i) * MASK_PAIR_BYTES);
}
inline Window before_bit(int i) {
    return before_at(static_cast<std::size_t>(i) * MASK_PAIR_BYTES);
}

// The byte of a row and the bit within it of each column, and the same read from the
// right edge, so that a line going left indexes a table upwards as well.
struct ColumnTables {
    std::array<std::uint8_t, WIDTH> byte{};
    std::array<std::uint8_t, WIDTH> bit{};
};
constexpr ColumnTables columns(bool from_right) {
    ColumnTables tables;
    for (int i = 0; i < WIDTH; ++i) {
        const int x = from_right ? WIDTH - 1 - i : i;
        tables.byte[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(x >> 3);
        tables.bit[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(0x80U >> (x & 7));
    }
    return tables;
}
constexpr ColumnTables COLUMNS_RIGHTWARDS = columns(false);
constexpr ColumnTables COLUMNS_LEFTWARDS = columns(true);

// How the minor coordinate advances along the major axis. After k steps it has moved
// j(k) = floor((2 rise k + run - e) / (2 run)) pixels away from the first end, where
// e is 1 when the minor coordinate decreases and 0 when it increases: the ideal line
// rounded with halves towards +. j(k) never decreases, and grows by at most one a
// step because rise <= run.
struct Slope {
    long long run = 1;   // major-axis length, > 0
    long long rise = 0;  // |minor-axis length|, 0 < rise <= run
    long long down = 0;  // e above

    [[nodiscard]] long long offset_at(long long k) const {
        return (2 * rise * k + run - down) / (2 * run);
    }
    // The first step at which the offset reaches j (j >= 1): the numerator of
    // ((2 j - 1) run + e + 2 rise - 1) / (2 rise).
    [[nodiscard]] long long first_step_numerator(long long j) const {
        return (2 * j - 1) * run + down + 2 * rise - 1;
    }
    [[nodiscard]] long long first_step_at(long long j) const {
        return first_step_numerator(j) / (2 * rise);
    }
};

// The sequence (n + i s) / d, i = 0, 1, 2..., for n >= 0, s >= 0 and 0 < d < 2^17, in
// 32.32 fixed point with the start and the step both rounded up. After i steps the
// error is below (i + 1) / 2^32, while a quotient that is not whole lies at least 1/d
// below the next whole number, so the whole part stays exact while (i + 1) d < 2^32:
// some 2^15 steps, and no line steps over more than the 720 columns or 348 rows of
// the screen.
class FixedQuotient {
  public:
    static constexpr int FRACTION_BITS = 32;
    // Half the largest divisor of a line with both ends on the screen: the divisor is
    // twice its major length when y-major, twice its minor length when x-major.
    static constexpr int MAX_ON_SCREEN_HALF_DIVISOR = HEIGHT - 1;

    static FixedQuotient of(long long numerator, long long step, long long divisor) {
        return {ceil_fixed(numerator, divisor), ceil_fixed(step, divisor)};
    }

    // The same for a line with both ends on the screen, whose divisor d is even,
    // without a division: n and s times ceil(2^32 / d) from a table. That errs by less
    // than n + i s units instead of i + 1, which stays below the 2^32 / d that
    // exactness needs: here d <= 694, n <= 1,413, s <= 1,438 and i < 348, so
    // n + i s < 2^19 while 2^32 / d > 2^22.
    static FixedQuotient of_on_screen(long long numerator, long long step, long long half_divisor) {
        const std::uint64_t reciprocal = RECIPROCALS[static_cast<std::size_t>(half_divisor)];
        return {static_cast<std::uint64_t>(numerator) * reciprocal,
                static_cast<std::uint64_t>(step) * reciprocal};
    }

    [[nodiscard]] std::uint64_t whole() const { return value_ >> FRACTION_BITS; }
    // The whole part times 2^BITS, without a separate multiplication.
    template <int BITS>
    [[nodiscard]] std::uint64_t whole_times() const {
        return (value_ >> (FRACTION_BITS - BITS)) & ~((std::uint64_t{1} << BITS) - 1);
    }
    void advance() { value_ += step_; }
    void advance_twice() { value_ += 2 * step_; }
    void retreat(std::uint64_t steps) { value_ -= steps * step_; }
    void advance_by(std::uint64_t steps) { value_ += steps * step_; }
    // Adds a whole number, which may be negative (the arithmetic wraps).
    void offset(long long whole_part) {
        value_ += static_cast<std::uint64_t>(whole_part) << FRACTION_BITS;
    }

    FixedQuotient() = default;

  private:
    FixedQuotient(std::uint64_t value, std::uint64_t step) : value_(value), step_(step) {}

    static std::uint64_t ceil_fixed(long long numerator, long long divisor) {
        const auto d = static_cast<std::uint64_t>(divisor);
        const auto n = static_cast<std::uint64_t>(numerator);
        if (n < (std::uint64_t{1} << FRACTION_BITS)) {
            return ((n << FRACTION_BITS) + d - 1) / d;  // one division for lines on screen
        }
        return ((n / d) << FRACTION_BITS) + (((n % d) << FRACTION_BITS) + d - 1) / d;
    }

    // ceil(2^32 / 2h) for each half divisor h, which fits 32 bits: a smaller table
    // leaves more of the first-level cache to the screen.
    static constexpr std::array<std::uint32_t, MAX_ON_SCREEN_HALF_DIVISOR + 1> RECIPROCALS = [] {
        std::array<std::uint32_t, MAX_ON_SCREEN_HALF_DIVISOR + 1> reciprocals{};
        for (std::size_t h = 1; h < reciprocals.size(); ++h) {
            const std::uint64_t divisor = 2 * std::uint64_t{h};
            reciprocals[h] = static_cast<std::uint32_t>(
                ((std::uint64_t{1} << FRACTION_BITS) + divisor - 1) / divisor);
        }
        return reciprocals;
    }();

    std::uint64_t value_ = 0;
    std::uint64_t step_ = 0;
};

// The rows of a block are stepped as CHAINS interleaved sequences, each advancing
// CHAINS steps at a time, so that a row's position waits for the row CHAINS before it
// rather than for the one just before: with one sequence the additions form a chain
// as long as the block, which bounds a row to one addition's latency. Each row gets
// exactly the value the one sequence would give it. (Three measured a little faster
// than two or four.)
constexpr int CHAINS = 3;

// The sequence q split into CHAINS: entry c starts c steps on.
inline std::array<FixedQuotient, CHAINS> interleaved(FixedQuotient q) {
    std::array<FixedQuotient, CHAINS> chains{};
    for (FixedQuotient& chain : chains) {
        chain = q;
        q.advance();
    }
    return chains;
}

template <Ink INK>
inline void modify_byte(std::uint8_t* byte, unsigned mask) {
    if constexpr (INK == Ink::Lit) {
        *byte = static_cast<std::uint8_t>(*byte | mask);
    } else {
        *byte = static_cast<std::uint8_t>(*byte & ~mask);
    }
}

template <Ink INK>
inline void modify_window(std::uint8_t* window, Window mask) {
    Window bits{};
    std::memcpy(&bits, window, sizeof bits);
    if constexpr (INK == Ink::Lit) {
        bits |= mask;
    } else {
        bits &= ~mask;
    }
    std::memcpy(window, &bits, sizeof bits);
}

// Columns first..last (0 <= first <= last < WIDTH) of one row.
template <Ink INK>
void draw_run(std::uint8_t* row, int first, int last) {
    const int window = std::min(first >> 3, LAST_WINDOW);
    const int to = last - 8 * window;
    if (to < WINDOW_BITS) {
        const int from = first - 8 * window;
        modify_window<INK>(row + window, from_bit(from) & before_bit(to + 1));
        return;
    }
    const int first_byte = first >> 3;
    const int last_byte = last >> 3;
    modify_byte<INK>(row + first_byte, 0xFFU >> (first & 7));
    std::memset(row + first_byte + 1, INK == Ink::Lit ? 0xFF : 0x00,
                static_cast<std::size_t>(last_byte - first_byte - 1));
    modify_byte<INK>(row + last_byte, (0xFF00U >> ((last & 7) + 1)) & 0xFFU);
}

// Ends a run that started inside the window at byte `window` of the row,
// whose bits from the start on are `from_start`, at column `last`, which may lie
// beyond the window.
template <Ink INK>
inline void draw_window_run(std::uint8_t* row, int window, Window from_start, int last) {
    const int to = last - 8 * window;
    if (to < WINDOW_BITS) {
        modify_window<INK>(row + window, from_start & before_bit(to + 1));
        return;
    }
    modify_window<INK>(row + window, from_start);
    draw_run<INK>(row, 8 * window + WINDOW_BITS, last);
}

// Whether both ends are on the screen, as one test rather than a branch for each
// coordinate: the lines a program draws are almost always on the screen.
inline bool both_on_screen(Point a, Point b) {
    const auto inside = [](int value, int limit) {
        return static_cast<unsigned>(static_cast<unsigned>(value) < static_cast<unsigned>(limit));
    };
    return (inside(a.x, WIDTH) & inside(a.y, HEIGHT) & inside(b.x, WIDTH) & inside(b.y, HEIGHT)) !=
           0;
}

// The part of a line on the screen, as steps along its major axis and the matching
// offsets of its minor coordinate.
struct Visible {
    int k_first = 0;
    int k_last = 0;
    int j_first = 0;
    int j_last = 0;
};

// Narrow windows: 8 bytes, handled as one 64-bit integer, so that a row is one
// read-modify-write instruction with its mask taken straight from a table. For each
// bit i of such a window (0..64, bit 0 the most significant bit of its first byte),
// entry i holds the bits from i to the window's end and entry NARROW_BITS + 1 + i the
// bits before i, each as the 64-bit value whose bytes lie in memory in screen order.
//
// A narrow window starts at any byte of its row, also the last seven: it then reaches
// past the row's end, into the next row or the guard bytes after the screen, where its
// mask has no bits and the write puts back what it read. No narrow window is clamped
// to its row, which saves a test and a move at every window.
using Narrow = std::uint64_t;
constexpr int NARROW_BYTES = static_cast<int>(sizeof(Narrow));
constexpr int NARROW_BITS = 8 * NARROW_BYTES;
constexpr int LAST_NARROW = PITCH - NARROW_BYTES;
constexpr std::size_t NARROW_ENTRIES = NARROW_BITS + 1;
static_assert(Framebuffer::ROW_OVERREACH >= NARROW_BYTES - 1);
// The most pixels the runs of one block may have together: a block's window starts
// at the byte of its first start, which may lie up to seven bits into it.
constexpr int NARROW_BLOCK_PIXELS = NARROW_BITS - 7;

// One read-modify-write of the narrow window at `window`: lit ink ORs `operand` in,
// dark ink ANDs it in. For dark ink the caller passes the complement of the pixels to
// clear, which its tables give at no cost.
template <Ink INK>
inline void modify_narrow(std::uint8_t* window, Narrow operand) {
    Narrow bits = 0;
    std::memcpy(&bits, window, sizeof bits);
    if constexpr (INK == Ink::Lit) {
        bits |= operand;
    } else {
        bits &= operand;
    }
    std::memcpy(window, &bits, sizeof bits);
}
alignas(64) constexpr std::array<Narrow, 2 * NARROW_ENTRIES> NARROW_MASKS = [] {
    std::array<Narrow, 2 * NARROW_ENTRIES> masks{};
    for (int i = 0; i <= NARROW_BITS; ++i) {
        Narrow from = 0;
        for (int byte = 0; byte < NARROW_BYTES; ++byte) {
            const int skip = i - 8 * byte;
            const Narrow bits = skip <= 0 ? 0xFFU : skip >= 8 ? 0U : 0xFFU >> skip;
            const int place =
                std::endian::native == std::endian::little ? byte : NARROW_BYTES - 1 - byte;
            from |= bits << (8 * place);
        }
        masks[static_cast<std::size_t>(i)] = from;
        masks[NARROW_ENTRIES + static_cast<std::size_t>(i)] = ~from;
    }
    return masks;
}();

// Draws the `rows` rows of an x-major line from `row` on, whose runs are short enough
// for blocks of ROWS rows in one narrow window (ROWS runs of at most
// NARROW_BLOCK_PIXELS pixels together), then its last row, which ends at column
// `last`. The first row starts at column `start`; `ends` holds the next row's start
// column. Each block's window is placed once, at the block's first start, so no row
// tests for leaving it and the line pays one mispredicted branch (its loop's end)
// rather than one each time its runs outgrow a window. Rows lie ROW_STEP bytes apart
// (a row down or up), fixed at compile time so that the rows of a block are constant
// offsets from its first and need no pointer arithmetic of their own.
template <Ink INK, int ROWS, int ROW_STEP>
void draw_in_blocks(std::uint8_t* row, int start, FixedQuotient ends, int rows, int last) {
    constexpr std::ptrdiff_t row_step = ROW_STEP;
    const Narrow* const from_table = NARROW_MASKS.data();
    const Narrow* const before_table = NARROW_MASKS.data() + NARROW_ENTRIES;
    // A run's bits are those from its start on less those from the next row's start
    // on: the exclusive or of two entries of from_table, so a row reads one entry and
    // keeps it for the next. Dark ink ANDs in the complement, which is the exclusive or
    // of one entry of from_table and one of before_table (its complement): its rows
    // take their entries from the two tables in turn.
    const auto entries_of = [=](int k) {
        return INK == Ink::Lit || k % 2 == 0 ? from_table : before_table;
    };
    // Draws the block from `at_row` on, the first row starting at column `first`, with
    // `block_ends` at that row; returns the start column of the row after the block.
    const auto draw_block = [=](std::uint8_t* at_row, int first, FixedQuotient block_ends) {
        const int window = first >> 3;
        block_ends.offset(-8LL * window);
        Narrow from_start = from_table[first - 8 * window];
        std::uint8_t* at = at_row + window;
        std::array<FixedQuotient, CHAINS> rows_ends = interleaved(block_ends);
        std::uint64_t end = 0;
#pragma GCC unroll 32
        for (int k = 0; k < ROWS; ++k) {
            FixedQuotient& row_ends = rows_ends[static_cast<std::size_t>(k % CHAINS)];
            end = row_ends.whole();
            const Narrow from_end = entries_of(k + 1)[end];
            modify_narrow<INK>(at, from_start ^ from_end);
            from_start = from_end;
            row_ends.advance_by(CHAINS);
            at += row_step;
        }
        return 8 * window + static_cast<int>(end);
    };
    int left_rows = rows;
    for (; left_rows >= ROWS; left_rows -= ROWS) {
        start = draw_block(row, start, ends);
        ends.advance_by(ROWS);
        row += ROWS * row_step;
    }
    if (left_rows != 0) {
        // The last block overlaps the one before it: drawing a run again changes
        // nothing, and a whole block needs no count.
        const int back = ROWS - left_rows;
        FixedQuotient tail_ends = ends;
        tail_ends.retreat(static_cast<std::uint64_t>(back));
        FixedQuotient tail_start = tail_ends;
        tail_start.retreat(1);
        start = draw_block(row - back * row_step, static_cast<int>(tail_start.whole()), tail_ends);
        row += left_rows * row_step;
    }
    // The last run is no longer than the others, so it fits a narrow window too.
    const int window = start >> 3;
    const Narrow run_bits = from_table[start - 8 * window] & before_table[last + 1 - 8 * window];
    modify_narrow<INK>(row + window, INK == Ink::Lit ? run_bits : ~run_bits);
}

// The block sizes, largest first, with the longest runs each takes.
template <int ROWS>
struct BlockSize {
    static constexpr int rows = ROWS;
    static constexpr int longest_run = NARROW_BLOCK_PIXELS / ROWS;
};

// Draws in the largest block size whose runs and row count fit the line, if any.
template <Ink INK, typename Size, typename... Smaller>
bool draw_in_fitting_blocks(int run, int rise, std::uint8_t* row, std::ptrdiff_t row_step,
                            int start, FixedQuotient ends, int rows, int last) {
    if (run <= Size::longest_run * rise && rows >= Size::rows) {
        if (row_step > 0) {
            draw_in_blocks<INK, Size::rows, PITCH>(row, start, ends, rows, last);
        } else {
            draw_in_blocks<INK, Size::rows, -PITCH>(row, start, ends, rows, last);
        }
        return true;
    }
    if constexpr (sizeof...(Smaller) != 0) {
        return draw_in_fitting_blocks<INK, Smaller...>(run, rise, row, row_step, start, ends, rows,
                                                       last);
    } else {
        return false;
    }
}

// A line with |dy| <= dx, dx > 0, drawn left to right one horizontal run per row.
// Out of line, as is draw_y_major: draw_line then only picks one of them, and a line
// pays for saving only the registers its own kind of drawing uses.
template <Ink INK>
[[gnu::noinline]] void draw_x_major(Framebuffer& screen, Point left, Point right) {
    const int run = right.x - left.x;
    const int rise = right.y - left.y;
    const bool on_screen = both_on_screen(left, right);
    if (rise == 0) {
        if (left.y >= 0 && left.y < HEIGHT && left.x < WIDTH && right.x >= 0) {
            draw_run<INK>(screen.row(left.y), std::max(left.x, 0), std::min(right.x, WIDTH - 1));
        }
        return;
    }
    const Slope slope{run, std::abs(rise), rise < 0 ? 1 : 0};
    const int step = rise < 0 ? -1 : 1;
    Visible visible{0, run, 0, static_cast<int>(slope.rise)};
    if (!on_screen) {
        // The visible columns, the offsets whose row is on the screen, and where
        // the two meet. Every offset between j_first and j_last has a visible
        // column, since the offset grows by at most one a step.
        const int k_low = std::max(0, -left.x);
        const int k_high = std::min(run, WIDTH - 1 - left.x);
        const int j_low = std::max(0, rise < 0 ? left.y - (HEIGHT - 1) : -left.y);
        const int j_high =
            std::min(static_cast<int>(slope.rise), rise < 0 ? left.y : HEIGHT - 1 - left.y);
        if (k_low > k_high || j_low > j_high) {
            return;
        }
        visible.j_first = std::max(j_low, static_cast<int>(slope.offset_at(k_low)));
        visible.j_last = std::min(j_high, static_cast<int>(slope.offset_at(k_high)));
        if (visible.j_first > visible.j_last) {
            return;
        }
        visible.k_first =
            visible.j_first == 0
                ? k_low
                : std::max(k_low, static_cast<int>(slope.first_step_at(visible.j_first)));
        visible.k_last =
            visible.j_last == slope.rise
                ? k_high
                : std::min(k_high, static_cast<int>(slope.first_step_at(visible.j_last + 1)) - 1);
    }

    FixedQuotient next =
        on_screen
            ? FixedQuotient::of_on_screen(slope.first_step_numerator(1), 2LL * run, slope.rise)
            : FixedQuotient::of(slope.first_step_numerator(visible.j_first + 1), 2LL * run,
                                2 * slope.rise);
    std::uint8_t* row = screen.row(left.y + step * visible.j_first);
    const std::ptrdiff_t row_step = static_cast<std::ptrdiff_t>(step) * PITCH;
    const int last = left.x + visible.k_last;
    int start = left.x + visible.k_first;
    int rows = visible.j_last - visible.j_first;

    if (run > MAX_WINDOW_RUN * slope.rise) {
        // Nearly horizontal: few rows, and runs that may need more than a window.
        next.offset(left.x);
        for (; rows > 0; --rows) {
            const auto next_start = static_cast<int>(next.whole());
            draw_run<INK>(row, start, next_start - 1);
            start = next_start;
            next.advance();
            row += row_step;
        }
        draw_run<INK>(row, start, last);
        return;
    }

    // Runs short enough for blocks of rows in one narrow window. (Blocks of 12 rows in
    // 16-byte windows, which these replaced, took about a fifth longer on such lines.)
    {
        FixedQuotient ends = next;
        ends.offset(left.x);
        if (draw_in_fitting_blocks<INK, BlockSize<19>, BlockSize<11>, BlockSize<8>, BlockSize<5>,
                                   BlockSize<3>, BlockSize<2>, BlockSize<1>>(
                run, static_cast<int>(slope.rise), row, row_step, start, ends, rows, last)) {
            return;
        }
    }

    // Every run is at most MAX_WINDOW_RUN pixels, so a run starting in a window ends
    // in it or in the next window's width. The column where the next row's run starts
    // is kept relative to the window, and a row is one table look-up for the mask of
    // its run: the bits from its start up to, not including, the next row's start.
    const int first_window = std::min(start >> 3, LAST_WINDOW);
    next.offset(left.x - 8 * first_window);
    Window from_start = from_bit(start - 8 * first_window);
    std::uint8_t* at = row + first_window;
    // Which byte of its row the window starts at is worked out from the pointer when
    // the window moves, so that the loop keeps one register fewer.
    std::uint8_t* const origin = screen.row(0);
    const auto window_of = [origin](const std::uint8_t* window_at) {
        return static_cast<int>((window_at - origin) % PITCH);
    };
    // One row whose run may leave the window: the general form of a row.
    const auto draw_row = [&] {
        // The next row's start times the size of a pair of masks: the offset of the
        // masks of this run's end.
        const auto offset = static_cast<std::size_t>(next.whole_times<MASK_PAIR_SHIFT>());
        if (offset < WINDOW_BITS * MASK_PAIR_BYTES) [[likely]] {
            modify_window<INK>(at, from_start & before_at(offset));
            from_start = from_at(offset);
        } else {
            const auto shift = offset >> MASK_PAIR_SHIFT;
            // The run leaves the window: its last part goes in the next 16 bytes
            // (or the row's last 16), and the window moves to the next row's start.
            const int window = window_of(at);
            const int next_start = 8 * window + static_cast<int>(shift);
            std::uint8_t* const row_start = at - window;
            const int tail = std::min(window + WINDOW_BYTES, LAST_WINDOW);
            modify_window<INK>(at, from_start);
            modify_window<INK>(row_start + tail, from_bit(8 * (window - tail) + WINDOW_BITS) &
                                                     before_bit(next_start - 8 * tail));
            const int moved = std::min(next_start >> 3, LAST_WINDOW);
            next.offset(8LL * (window - moved));
            at = row_start + moved;
            from_start = from_bit(next_start - 8 * moved);
        }
        next.advance();
        at += row_step;
    };
    // Two rows a turn while the second row's run ends in the window (then so does the
    // first's, as starts only grow): one test and one loop step for both.
    while (rows >= 2) {
        FixedQuotient after_second = next;
        after_second.advance();
        const auto second_end =
            static_cast<std::size_t>(after_second.whole_times<MASK_PAIR_SHIFT>());
        if (second_end < WINDOW_BITS * MASK_PAIR_BYTES) [[likely]] {
            const auto first_end = static_cast<std::size_t>(next.whole_times<MASK_PAIR_SHIFT>());
            modify_window<INK>(at, from_start & before_at(first_end));
            modify_window<INK>(at + row_step, from_at(first_end) & before_at(second_end));
            from_start = from_at(second_end);
            next.advance_twice();
            at += 2 * row_step;
            rows -= 2;
        } else {
            draw_row();
            --rows;
        }
    }
    if (rows != 0) {
        draw_row();
    }
    // The window's byte in the last row, from that row's own start.
    std::uint8_t* const last_row = screen.row(left.y + step * visible.j_last);
    const auto window = static_cast<int>(at - last_row);
    draw_window_run<INK>(last_row, window, from_start, last);
}

// A y-major line moves at most one column a row, so STEEP_BLOCK_ROWS rows starting
// in the first byte of a narrow window stay in it. A row is then one read-modify-write
// of the window with a one-bit mask from a table, at a constant offset from the
// block's first row.
constexpr int STEEP_BLOCK_ROWS = 24;
static_assert(7 + STEEP_BLOCK_ROWS <= NARROW_BITS);

// The one-bit masks of the columns of a narrow window, counted from its left end
// (rightwards) or from its right end (leftwards); then the same inverted, for dark ink.
constexpr std::size_t STEEP_TABLE = NARROW_BITS;
alignas(64) constexpr std::array<Narrow, 4 * STEEP_TABLE> STEEP_MASKS = [] {
    std::array<Narrow, 4 * STEEP_TABLE> masks{};
    for (int i = 0; i < NARROW_BITS; ++i) {
        for (int leftwards = 0; leftwards < 2; ++leftwards) {
            const int column = leftwards != 0 ? NARROW_BITS - 1 - i : i;
            const int byte = column >> 3;
            const int place =
                std::endian::native == std::endian::little ? byte : NARROW_BYTES - 1 - byte;
            const Narrow bit = Narrow{0x80U >> (column & 7)} << (8 * place);
            const auto at =
                static_cast<std::size_t>(leftwards) * STEEP_TABLE + static_cast<std::size_t>(i);
            masks[at] = bit;
            masks[2 * STEEP_TABLE + at] = ~bit;
        }
    }
    return masks;
}();

// Draws `rows` (>= STEEP_BLOCK_ROWS) rows of a y-major line from `row` on. Columns are
// counted in the line's direction: the first row's is first_column + column.whole(),
// where first_column is the first end's column counted from the left edge
// (rightwards) or from the right edge (leftwards), and each row adds column's step.
template <Ink INK>
void draw_steep_blocks(std::uint8_t* row, bool leftwards, std::ptrdiff_t first_column,
                       FixedQuotient column, int rows) {
    const Narrow* const masks = STEEP_MASKS.data() + (INK == Ink::Lit ? 0 : 2 * STEEP_TABLE) +
                                (leftwards ? STEEP_TABLE : 0);
    // A window placed k bytes from the line's starting edge starts at byte k of the
    // row going rightwards and at byte LAST_NARROW - k going leftwards (which reaches
    // up to seven bytes before the row, as a rightward window may reach past it).
    const std::ptrdiff_t window_base = leftwards ? LAST_NARROW : 0;
    const std::ptrdiff_t window_sign = leftwards ? -1 : 1;
    const auto draw_block = [=](std::uint8_t* at_row, FixedQuotient block_column) {
        const auto first = first_column + static_cast<std::ptrdiff_t>(block_column.whole());
        const std::ptrdiff_t window = first >> 3;
        block_column.offset(first_column - 8 * window);
        std::uint8_t* const at = at_row + window_base + window_sign * window;
        std::array<FixedQuotient, CHAINS> rows_columns = interleaved(block_column);
#pragma GCC unroll 64
        for (int k = 0; k < STEEP_BLOCK_ROWS; ++k) {
            FixedQuotient& row_column = rows_columns[static_cast<std::size_t>(k % CHAINS)];
            modify_narrow<INK>(at + std::ptrdiff_t{k} * PITCH, masks[row_column.whole()]);
            row_column.advance_by(CHAINS);
        }
    };
    int left_rows = rows;
    for (; left_rows >= STEEP_BLOCK_ROWS; left_rows -= STEEP_BLOCK_ROWS) {
        draw_block(row, column);
        column.advance_by(STEEP_BLOCK_ROWS);
        row += std::ptrdiff_t{STEEP_BLOCK_ROWS} * PITCH;
    }
    if (left_rows != 0) {
        // The last block ends at the last row and overlaps the one before it: drawing a
        // pixel twice changes nothing.
        const int back = STEEP_BLOCK_ROWS - left_rows;
        column.retreat(static_cast<std::uint64_t>(back));
        draw_block(row - std::ptrdiff_t{back} * PITCH, column);
    }
}

// A line with |dx| < dy, drawn top to bottom one pixel per row.
template <Ink INK>
[[gnu::noinline]] void draw_y_major(Framebuffer& screen, Point top, Point bottom) {
    const int run = bottom.y - top.y;
    const int rise = bottom.x - top.x;
    const bool on_screen = both_on_screen(top, bottom);
    const Slope slope{run, std::abs(rise), rise < 0 ? 1 : 0};
    int k_first = 0;
    int k_last = run;
    if (!on_screen) {
        // The visible rows, narrowed to the steps whose column is on the screen.
        k_first = std::max(0, -top.y);
        k_last = std::min(run, HEIGHT - 1 - top.y);
        const int j_low = std::max(0, rise < 0 ? top.x - (WIDTH - 1) : -top.x);
        const int j_high =
            std::min(static_cast<int>(slope.rise), rise < 0 ? top.x : WIDTH - 1 - top.x);
        if (k_first > k_last || j_low > j_high) {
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
    }

    // The column's distance from the first end, in fixed point; a step adds
    // 2 rise / (2 run). The tables give the byte and bit of that distance counted
    // from the first end's column in the line's direction.
    FixedQuotient offset = on_screen
                               ? FixedQuotient::of_on_screen(run - slope.down, 2 * slope.rise, run)
                               : FixedQuotient::of(2 * slope.rise * k_first + run - slope.down,
                                                   2 * slope.rise, 2LL * run);
    const ColumnTables& tables = rise < 0 ? COLUMNS_LEFTWARDS : COLUMNS_RIGHTWARDS;
    const std::ptrdiff_t first_column = rise < 0 ? WIDTH - 1 - top.x : top.x;
    const std::uint8_t* const byte_of = tables.byte.data() + first_column;
    const std::uint8_t* const bit_of = tables.bit.data() + first_column;
    std::uint8_t* row = screen.row(top.y + k_first);
    const auto plot = [&](std::uint8_t* at, FixedQuotient column) {
        const std::uint64_t j = column.whole();
        modify_byte<INK>(at + byte_of[j], bit_of[j]);
    };
    const int rows = k_last - k_first + 1;
    if (rows >= STEEP_BLOCK_ROWS) {
        draw_steep_blocks<INK>(row, rise < 0, first_column, offset, rows);
        return;
    }
    for (int k = 0; k < rows; ++k) {
        plot(row, offset);
        offset.advance();
        row += PITCH;
    }
}

// Puts the two ends in order without a branch: which end comes first is a coin toss
// for the lines a program draws, so a branch on it would often be mispredicted.
inline void order_ends(Point& a, Point& b, bool swap) {
    // Each point is one 64-bit value, picked with a conditional move.
    std::uint64_t first = 0;
    std::uint64_t second = 0;
    std::memcpy(&first, &a, sizeof first);
    std::memcpy(&second, &b, sizeof second);
    const std::uint64_t mask = std::uint64_t{0} - static_cast<std::uint64_t>(swap);
    const std::uint64_t difference = (first ^ second) & mask;
    first ^= difference;
    second ^= difference;
    static_assert(sizeof(Point) == sizeof first && std::is_trivially_copyable_v<Point>);
    std::memcpy(static_cast<void*>(&a), &first, sizeof a);
    std::memcpy(static_cast<void*>(&b), &second, sizeof b);
}

template <Ink INK>
void draw_line_in(Framebuffer& screen, Point a, Point b) {
    if (std::abs(b.x - a.x) >= std::abs(b.y - a.y)) {
        order_ends(a, b, a.x > b.x);
        if (a.x == b.x) {
            // Both ends are the same point.
            if (Framebuffer::contains(a.x, a.y)) {
                modify_byte<INK>(screen.row(a.y) + (a.x >> 3), 0x80U >> (a.x & 7));
            }
            return;
        }
        draw_x_major<INK>(screen, a, b);
    } else {
        order_ends(a, b, a.y > b.y);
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
