#include "graphics/line_rasteriser.h"

#include <algorithm>
#include <array>
#include <concepts>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <type_traits>

#include "graphics/fixed_quotient.h"
#include "graphics/window_masks.h"

// Which lines go where. Every row of a line is one read-modify-write of a window, a
// machine word of the row from any byte on (window_masks.h), with its mask from a
// table. With a 64-bit word (every native build):
//
//   both ends the same point ....................... one byte          draw_line_in
//   x-major (|dx| >= |dy|), drawn left to right:
//     horizontal ................................... window by window  draw_run
//     runs longer than NARROW_BLOCK_PIXELS (57),
//     dx > 57 |dy| ................................. draw_run a row    draw_x_major
//     every other x-major line ..................... blocks of rows    draw_in_blocks
//   y-major (|dx| < |dy|), drawn top to bottom:
//     STEEP_BLOCK_ROWS (24) rows or more ........... blocks of rows    draw_steep
//     fewer rows ................................... one window        draw_steep
//
// With a narrower word (DOS's 16-bit one, Framebuffer::Word) there are no blocks:
//
//   x-major .......................................... draw_run a row    draw_x_major
//   y-major .......................................... a byte a row      draw_steep_by_pixel
//
// Why: most lines are short-run x-major or steep, and for them a block of rows shares
// one window placed at its first row, sized so that no row can leave it; a row then
// needs no test, and its place in the block is a constant offset. Where a row's run
// starts, or which column a steep row's pixel is in, comes from a fixed-point quotient
// that is exact over the whole line (fixed_quotient.h), so stepping needs no branch.
// Lines that reach off the screen are clipped once, to the steps whose pixels are on it
// (visible_steps); lines with both ends on it skip that and take their quotient without
// a division.
//
// The blocks are for the 64-bit word: there one window holds up to 19 rows' runs, or
// 24 steep rows, and unrolled blocks save a test and a branch a row on a machine that
// predicts and overlaps them. A narrower word holds too few rows for a block to pay,
// and the block paths' code, some 40 KB in 16-bit code, is more than a small machine
// can keep resident. There each line is drawn by the same rule from the same
// quotients, a row at a time, with one copy of the code for both inks, and the
// quotient is divided out rather than taken from a table (RECIPROCAL_TABLE).
//
// A window may start at any byte of its row, also the last seven: it then reaches into
// the next row or the guard bytes after the screen, up to Framebuffer::ROW_OVERREACH
// bytes, where its mask is empty and the write puts back what it read. Leftward steep
// windows reach as far before the row.

namespace linetrail::graphics {
namespace {

constexpr int WIDTH = Framebuffer::WIDTH;
constexpr int HEIGHT = Framebuffer::HEIGHT;
constexpr int PITCH = Framebuffer::PITCH;

// The word of the block paths, and whether a machine's word has them.
using Wide = std::uint64_t;
template <std::unsigned_integral Word>
constexpr bool BLOCK_PATHS = std::is_same_v<Word, Wide>;
// Whether a line with both ends on the screen takes its quotient from the table of
// reciprocals rather than by division: part of the same trade, 1.4 KB of table for a
// division a line.
template <std::unsigned_integral Word>
constexpr bool RECIPROCAL_TABLE = BLOCK_PATHS<Word>;
static_assert(Framebuffer::ROW_OVERREACH >= WINDOW_BYTES<Wide> - 1);

// A line's ink as its code knows it: fixed when compiled, so that each ink has code
// of its own without a test (the block paths'); or read when the line is drawn, so
// that both inks share one copy of the code, at a test a row (a narrower word's).
template <Ink INK>
struct CompiledInk {
    static constexpr Ink VALUE = INK;
};
struct DrawnInk {
    Ink value = Ink::Lit;
};

template <Ink INK>
constexpr bool lit(CompiledInk<INK> /*ink*/) {
    return INK == Ink::Lit;
}
inline bool lit(DrawnInk ink) {
    return ink.value == Ink::Lit;
}

// One read-modify-write of the window at `window`: lit ink ORs `operand` in, dark ink
// ANDs it in. For dark ink the caller passes the complement of the pixels to clear.
template <std::unsigned_integral Word>
inline void modify_window(bool lit, std::uint8_t* window, Word operand) {
    if (lit) {
        Framebuffer::or_window(window, operand);
    } else {
        Framebuffer::and_window(window, operand);
    }
}
template <Ink INK, std::unsigned_integral Word>
inline void modify_window(std::uint8_t* window, Word operand) {
    modify_window(INK == Ink::Lit, window, operand);
}

// The operand that puts `pixels` in the ink.
template <std::unsigned_integral Word>
inline Word ink_operand(bool lit, Word pixels) {
    return lit ? pixels : static_cast<Word>(~pixels);
}
template <Ink INK, std::unsigned_integral Word>
inline Word ink_operand(Word pixels) {
    return ink_operand(INK == Ink::Lit, pixels);
}

// Columns first..last (0 <= first <= last < WIDTH) of one row, window by window.
template <std::unsigned_integral Word, typename LineInk>
void draw_run(LineInk ink, std::uint8_t* row, int first, int last) {
    constexpr WindowMasks<Word> const& masks = WINDOW_MASKS<Word>;
    std::uint8_t* window = row + (first >> 3);
    Word pixels = masks.from[static_cast<std::size_t>(first & 7)];
    int to = last - (first & ~7);  // the last column, counted from the window
    for (; to >= WINDOW_BITS<Word>; to -= WINDOW_BITS<Word>) {
        modify_window(lit(ink), window, ink_operand(lit(ink), pixels));
        pixels = masks.from[0];
        window += WINDOW_BYTES<Word>;
    }
    pixels &= masks.before[static_cast<std::size_t>(to) + 1];
    modify_window(lit(ink), window, ink_operand(lit(ink), pixels));
}

// How the minor coordinate advances along the major axis. After k steps it has moved
// j(k) = floor((2 rise k + run - e) / (2 run)) pixels away from the first end, where
// e is 1 when the minor coordinate decreases and 0 when it increases: the ideal line
// rounded with halves towards +. j(k) never decreases, and grows by at most one a
// step because rise <= run.
struct Slope {
    long long run = 1;   // major-axis length, > 0
    long long rise = 0;  // |minor-axis length|, 0 <= rise <= run
    long long down = 0;  // e above

    [[nodiscard]] long long offset_at(long long k) const {
        return (2 * rise * k + run - down) / (2 * run);
    }
    // The first step at which the offset reaches j (1 <= j <= rise): the numerator of
    // ((2 j - 1) run + e + 2 rise - 1) / (2 rise).
    [[nodiscard]] long long first_step_numerator(long long j) const {
        return (2 * j - 1) * run + down + 2 * rise - 1;
    }
    [[nodiscard]] long long first_step_at(long long j) const {
        return first_step_numerator(j) / (2 * rise);
    }
};

// Whether both ends are on the screen, as one test rather than a branch for each
// coordinate: the lines a program draws are almost always on the screen.
inline bool both_on_screen(Point a, Point b) {
    const auto inside = [](int value, int limit) {
        return static_cast<unsigned>(static_cast<unsigned>(value) < static_cast<unsigned>(limit));
    };
    return (inside(a.x, WIDTH) & inside(a.y, HEIGHT) & inside(b.x, WIDTH) & inside(b.y, HEIGHT)) !=
           0;
}

// The steps k of a line whose pixels are on the screen, first..last.
struct Steps {
    int first = 0;
    int last = 0;
};

// The clipping of every line that is neither a point nor horizontal: the steps at
// which the major coordinate major + k lies in 0..major_size - 1 and the minor
// coordinate, minor moved by slope.offset_at(k) (down when slope.down), lies in
// 0..minor_size - 1; none when no pixel is on the screen. As the offset grows by at
// most one a step, the steps of one offset are consecutive, so the visible steps are
// one range.
std::optional<Steps> visible_steps(const Slope& slope, int major, int major_size, int minor,
                                   int minor_size) {
    const auto run = static_cast<int>(slope.run);
    const auto rise = static_cast<int>(slope.rise);
    Steps steps{std::max(0, -major), std::min(run, major_size - 1 - major)};
    const int j_low = std::max(0, slope.down != 0 ? minor - (minor_size - 1) : -minor);
    const int j_high = std::min(rise, slope.down != 0 ? minor : minor_size - 1 - minor);
    if (steps.first > steps.last || j_low > j_high) {
        return std::nullopt;
    }
    if (j_low > 0) {
        steps.first = std::max(steps.first, static_cast<int>(slope.first_step_at(j_low)));
    }
    if (j_high < rise) {
        steps.last = std::min(steps.last, static_cast<int>(slope.first_step_at(j_high + 1)) - 1);
    }
    if (steps.first > steps.last) {
        return std::nullopt;
    }
    return steps;
}

// The rows of a block are stepped as CHAINS interleaved sequences, each advancing
// CHAINS steps at a time, so that a row's position waits for the row CHAINS before it
// rather than for the one just before it; each row gets exactly the value the one
// sequence would give it.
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

// The most pixels the runs of one block of an x-major line may have together: a
// block's window starts at the byte of its first start, which may lie up to seven
// pixels into it.
constexpr int NARROW_BLOCK_PIXELS = WINDOW_BITS<Wide> - 7;

// Draws the `rows` rows of an x-major line from `row` on, in blocks of ROWS rows whose
// runs have at most NARROW_BLOCK_PIXELS pixels together, then its last row, which ends
// at column `last`. The first row starts at column `start`; `ends` holds the next row's
// start column. Each block's window is placed once, at the block's first start, so no
// row tests for leaving it. Rows lie ROW_STEP bytes apart (a row down or up), fixed at
// compile time so that the rows of a block are constant offsets from its first.
template <Ink INK, int ROWS, int ROW_STEP>
void draw_in_blocks(std::uint8_t* row, int start, FixedQuotient ends, int rows, int last) {
    constexpr std::ptrdiff_t row_step = ROW_STEP;
    const Wide* const from_table = WINDOW_MASKS<Wide>.from.data();
    const Wide* const before_table = WINDOW_MASKS<Wide>.before.data();
    // A run's pixels are those from its start on less those from the next row's start
    // on: the exclusive or of two entries of from_table, so a row reads one entry and
    // keeps it for the next. Dark ink ANDs in the complement, the exclusive or of one
    // entry of from_table and one of before_table: its rows take their entries from
    // the two tables in turn.
    const auto entries_of = [=](int k) {
        return INK == Ink::Lit || k % 2 == 0 ? from_table : before_table;
    };
    // Draws the block from `at_row` on, the first row starting at column `first`, with
    // `block_ends` at that row; returns the start column of the row after the block.
    const auto draw_block = [=](std::uint8_t* at_row, int first, FixedQuotient block_ends) {
        const int window = first >> 3;
        block_ends.offset(-8LL * window);
        Wide from_start = from_table[first - 8 * window];
        std::uint8_t* at = at_row + window;
        std::array<FixedQuotient, CHAINS> rows_ends = interleaved(block_ends);
        std::uint64_t end = 0;
#pragma GCC unroll 32
        for (int k = 0; k < ROWS; ++k) {
            FixedQuotient& row_ends = rows_ends[static_cast<std::size_t>(k % CHAINS)];
            end = row_ends.whole();
            const Wide from_end = entries_of(k + 1)[end];
            modify_window<INK>(at, from_start ^ from_end);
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
    // The last run is no longer than the others, so it fits a window too.
    const int window = start >> 3;
    const Wide pixels = from_table[start - 8 * window] & before_table[last + 1 - 8 * window];
    modify_window<INK>(row + window, ink_operand<INK>(pixels));
}

// A block size, with the longest runs its rows may have: ROWS of them, each spanning
// at most ceil(run / rise) columns, end within NARROW_BLOCK_PIXELS of the first start.
template <int ROWS>
struct BlockSize {
    static constexpr int rows = ROWS;
    static constexpr int longest_run = NARROW_BLOCK_PIXELS / ROWS;
};

// Draws in the largest block size whose runs and row count fit the line; the last
// size, of one row, takes every line with run <= NARROW_BLOCK_PIXELS * rise.
template <Ink INK, typename Size, typename... Smaller>
void draw_in_fitting_blocks(int run, int rise, std::uint8_t* row, std::ptrdiff_t row_step,
                            int start, FixedQuotient ends, int rows, int last) {
    if constexpr (sizeof...(Smaller) != 0) {
        if (run > Size::longest_run * rise || rows < Size::rows) {
            draw_in_fitting_blocks<INK, Smaller...>(run, rise, row, row_step, start, ends, rows,
                                                    last);
            return;
        }
    } else {
        static_assert(Size::rows == 1 && Size::longest_run == NARROW_BLOCK_PIXELS);
    }
    if (row_step > 0) {
        draw_in_blocks<INK, Size::rows, PITCH>(row, start, ends, rows, last);
    } else {
        draw_in_blocks<INK, Size::rows, -PITCH>(row, start, ends, rows, last);
    }
}

// A line with |dy| <= dx, dx > 0, drawn left to right one horizontal run per row.
// Out of line, as is draw_y_major: draw_line then only picks one of them, and a line
// pays for saving only the registers its own kind of drawing uses.
template <std::unsigned_integral Word, typename LineInk>
[[gnu::noinline]] void draw_x_major(LineInk ink, Framebuffer& screen, Point left, Point right) {
    const int run = right.x - left.x;
    const int rise = right.y - left.y;
    if (rise == 0) {
        if (left.y >= 0 && left.y < HEIGHT && left.x < WIDTH && right.x >= 0) {
            draw_run<Word>(ink, screen.row(left.y), std::max(left.x, 0),
                           std::min(right.x, WIDTH - 1));
        }
        return;
    }
    const Slope slope{run, std::abs(rise), rise < 0 ? 1 : 0};
    const bool on_screen = both_on_screen(left, right);
    Steps steps{0, run};
    int j_first = 0;
    auto j_last = static_cast<int>(slope.rise);
    if (!on_screen) {
        const std::optional<Steps> visible = visible_steps(slope, left.x, WIDTH, left.y, HEIGHT);
        if (!visible) {
            return;
        }
        steps = *visible;
        j_first = static_cast<int>(slope.offset_at(steps.first));
        j_last = static_cast<int>(slope.offset_at(steps.last));
    }

    // The column where the next row's run starts.
    FixedQuotient next =
        RECIPROCAL_TABLE<Word> && on_screen
            ? FixedQuotient::of_on_screen(slope.first_step_numerator(1), 2LL * run, slope.rise)
            : FixedQuotient::of(slope.first_step_numerator(j_first + 1), 2LL * run, 2 * slope.rise);
    next.offset(left.x);
    const int step = rise < 0 ? -1 : 1;
    std::uint8_t* row = screen.row(left.y + step * j_first);
    const std::ptrdiff_t row_step = static_cast<std::ptrdiff_t>(step) * PITCH;
    const int last = left.x + steps.last;
    int start = left.x + steps.first;
    int rows = j_last - j_first;

    if (!BLOCK_PATHS<Word> || run > NARROW_BLOCK_PIXELS * slope.rise) {
        // Nearly horizontal (few rows, with runs that may need more than one window),
        // or any x-major line in a word without the block paths.
        for (; rows > 0; --rows) {
            const auto next_start = static_cast<int>(next.whole());
            draw_run<Word>(ink, row, start, next_start - 1);
            start = next_start;
            next.advance();
            row += row_step;
        }
        draw_run<Word>(ink, row, start, last);
        return;
    }
    if constexpr (BLOCK_PATHS<Word>) {
        draw_in_fitting_blocks<LineInk::VALUE, BlockSize<19>, BlockSize<11>, BlockSize<8>,
                               BlockSize<5>, BlockSize<3>, BlockSize<2>, BlockSize<1>>(
            run, static_cast<int>(slope.rise), row, row_step, start, next, rows, last);
    }
}

// A y-major line moves at most one column a row, so STEEP_BLOCK_ROWS rows starting in
// the first byte of a window stay in it.
constexpr int STEEP_BLOCK_ROWS = 24;
static_assert(7 + STEEP_BLOCK_ROWS <= WINDOW_BITS<Wide>);

// Draws `rows` rows of a y-major line from `row` on, each one read-modify-write of a
// window with a one-pixel mask, in blocks of STEEP_BLOCK_ROWS rows or, when there are
// fewer, in one window. Columns are counted in the line's direction: the first row's
// is first_column + column.whole(), where first_column is the first end's column
// counted from the left edge (rightwards) or from the right edge (leftwards), and each
// row adds column's step.
template <Ink INK>
void draw_steep(std::uint8_t* row, bool leftwards, std::ptrdiff_t first_column,
                FixedQuotient column, int rows) {
    constexpr WindowMasks<Wide> const& tables = WINDOW_MASKS<Wide>;
    const Wide* const masks =
        INK == Ink::Lit ? (leftwards ? tables.pixel_leftwards : tables.pixel_rightwards).data()
                        : (leftwards ? tables.all_but_leftwards : tables.all_but_rightwards).data();
    // A window placed k bytes from the line's starting edge starts at byte k of the
    // row going rightwards and at byte LAST_WINDOW - k going leftwards (which reaches
    // up to seven bytes before the row, as a rightward window may reach past it).
    constexpr int LAST_WINDOW = PITCH - WINDOW_BYTES<Wide>;
    const std::ptrdiff_t window_base = leftwards ? LAST_WINDOW : 0;
    const std::ptrdiff_t window_sign = leftwards ? -1 : 1;
    // The window holding the column `row_column` gives for the row at `at_row`; from
    // then on row_column counts from the window's first pixel in the line's direction.
    const auto window_for = [=](std::uint8_t* at_row, FixedQuotient& row_column) {
        const auto first = first_column + static_cast<std::ptrdiff_t>(row_column.whole());
        const std::ptrdiff_t window = first >> 3;
        row_column.offset(first_column - 8 * window);
        return at_row + window_base + window_sign * window;
    };
    if (rows < STEEP_BLOCK_ROWS) {
        std::uint8_t* at = window_for(row, column);
        for (int k = 0; k < rows; ++k) {
            modify_window<INK>(at, masks[column.whole()]);
            column.advance();
            at += PITCH;
        }
        return;
    }
    const auto draw_block = [=](std::uint8_t* at_row, FixedQuotient block_column) {
        std::uint8_t* const at = window_for(at_row, block_column);
        std::array<FixedQuotient, CHAINS> rows_columns = interleaved(block_column);
#pragma GCC unroll 64
        for (int k = 0; k < STEEP_BLOCK_ROWS; ++k) {
            FixedQuotient& row_column = rows_columns[static_cast<std::size_t>(k % CHAINS)];
            modify_window<INK>(at + std::ptrdiff_t{k} * PITCH, masks[row_column.whole()]);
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

// Rows `rows` of a y-major line from `row` on, one pixel a row with one
// read-modify-write of its byte: the line in a word without the block paths. The
// first row's pixel is `first_x` moved by column.whole() in the line's direction
// (leftwards when `flip` is -1, rightwards when 0), and each row adds column's step.
inline void draw_steep_by_pixel(bool lit, std::uint8_t* row, int first_x, int flip,
                                FixedQuotient column, int rows) {
    for (; rows > 0; --rows) {
        const auto moved = static_cast<int>(column.whole());
        Framebuffer::set_in_row(row, first_x + ((moved ^ flip) - flip), lit);
        column.advance();
        row += PITCH;
    }
}

// A line with |dx| < dy, drawn top to bottom one pixel per row.
template <std::unsigned_integral Word, typename LineInk>
[[gnu::noinline]] void draw_y_major(LineInk ink, Framebuffer& screen, Point top, Point bottom) {
    const int run = bottom.y - top.y;
    const int rise = bottom.x - top.x;
    const Slope slope{run, std::abs(rise), rise < 0 ? 1 : 0};
    const bool on_screen = both_on_screen(top, bottom);
    Steps steps{0, run};
    if (!on_screen) {
        const std::optional<Steps> visible = visible_steps(slope, top.y, HEIGHT, top.x, WIDTH);
        if (!visible) {
            return;
        }
        steps = *visible;
    }
    // The column's distance from the first end: a step adds 2 rise / (2 run).
    const FixedQuotient column =
        RECIPROCAL_TABLE<Word> && on_screen
            ? FixedQuotient::of_on_screen(run - slope.down, 2 * slope.rise, run)
            : FixedQuotient::of(2 * slope.rise * steps.first + run - slope.down, 2 * slope.rise,
                                2LL * run);
    std::uint8_t* const first_row = screen.row(top.y + steps.first);
    const int rows = steps.last - steps.first + 1;
    if constexpr (BLOCK_PATHS<Word>) {
        const std::ptrdiff_t first_column = rise < 0 ? WIDTH - 1 - top.x : top.x;
        draw_steep<LineInk::VALUE>(first_row, rise < 0, first_column, column, rows);
    } else {
        draw_steep_by_pixel(lit(ink), first_row, top.x, rise < 0 ? -1 : 0, column, rows);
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

template <std::unsigned_integral Word, typename LineInk>
void draw_line_in(LineInk ink, Framebuffer& screen, Point a, Point b) {
    if (std::abs(b.x - a.x) >= std::abs(b.y - a.y)) {
        order_ends(a, b, a.x > b.x);
        if (a.x == b.x) {
            // Both ends are the same point.
            if (Framebuffer::contains(a.x, a.y)) {
                Framebuffer::set_in_row(screen.row(a.y), a.x, lit(ink));
            }
            return;
        }
        draw_x_major<Word>(ink, screen, a, b);
    } else {
        order_ends(a, b, a.y > b.y);
        draw_y_major<Word>(ink, screen, a, b);
    }
}

}  // namespace

// Each ink compiled on its own where the machine's word has the block paths, the two
// in one copy where it has not.
void draw_line(Framebuffer& screen, Point a, Point b, Ink ink) {
    using Word = Framebuffer::Word;
    if constexpr (!BLOCK_PATHS<Word>) {
        draw_line_in<Word>(DrawnInk{ink}, screen, a, b);
    } else if (ink == Ink::Lit) {
        draw_line_in<Word>(CompiledInk<Ink::Lit>{}, screen, a, b);
    } else {
        draw_line_in<Word>(CompiledInk<Ink::Dark>{}, screen, a, b);
    }
}

template <std::unsigned_integral Word>
void draw_line_in_words(Framebuffer& screen, Point a, Point b, Ink ink) {
    static_assert(!BLOCK_PATHS<Word>, "the machine's own word is draw_line's");
    draw_line_in<Word>(DrawnInk{ink}, screen, a, b);
}

template void draw_line_in_words<std::uint16_t>(Framebuffer&, Point, Point, Ink);
template void draw_line_in_words<std::uint32_t>(Framebuffer&, Point, Point, Ink);

}  // namespace linetrail::graphics
