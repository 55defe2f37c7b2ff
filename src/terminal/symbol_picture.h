#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "terminal/cell_fit.h"
#include "terminal/lit_map.h"
#include "terminal/terminal_choice.h"

namespace linetrail::terminal {

class ChafaLibrary;

// A cell of a picture of text covers 2 x 4 dots; its pattern has one bit a dot, laid
// out as Braille's: bit 0..2 and 6 down the left column, 3..5 and 7 down the right.
inline constexpr int DOTS_ACROSS = 2;
inline constexpr int DOTS_DOWN = 4;
inline constexpr std::array<std::array<std::uint8_t, DOTS_ACROSS>, DOTS_DOWN> DOT_BITS{{
    {0x01, 0x08},
    {0x02, 0x10},
    {0x04, 0x20},
    {0x40, 0x80},
}};

// The symbol chafa matches to each of the 256 patterns, from the symbols of `set`.
// A cell with no dot lit is always a space.
using SymbolTable = std::array<char32_t, 256>;
[[nodiscard]] SymbolTable symbol_table(const ChafaLibrary& chafa, SymbolSet set);

// The pattern of every cell of a picture `grid` in size, row by row, from its dots
// (2 * columns by 4 * rows of them).
void cell_patterns(const LitMap& dots, CellGrid grid, std::vector<std::uint8_t>& patterns);

void append_utf8(std::string& out, char32_t symbol);

// The cursor saved (DECSC, ESC 7) and put back (DECRC, ESC 8). A frame saves it where
// the cursor is parked, on the row below the picture in its first column, and reaches
// every place it writes from there: terminals move the cursor with its line when they
// are resized, so a frame lands in the picture's rows wherever a resize took them, even
// one the terminal takes after the frame was written for the size before.
inline constexpr std::string_view SAVE_CURSOR = "\0337";
inline constexpr std::string_view RESTORE_CURSOR = "\0338";

// Writes a picture of text, sending only the cells that differ from what it last sent.
// The cursor is parked on the row below the picture, in its first column: each row
// written is reached from there (saved first), and the cursor is back there after.
// Every cell is written in `colours` (a select graphic rendition sequence: lit in the
// phosphor's colour on black), so the picture is a screen of its own on any terminal
// background.
class SymbolWriter {
  public:
    SymbolWriter(const SymbolTable& table, std::string colours, int screen_columns);

    // What is on the terminal is unknown: the next frame writes every cell.
    void forget() { shown_.clear(); }
    // Appends to `out` what turns the picture last sent into `patterns`.
    void write(const std::vector<std::uint8_t>& patterns, CellGrid grid, std::string& out);

  private:
    const SymbolTable& table_;
    std::string colours_;
    int screen_columns_;
    std::array<std::string, 256> encoded_;  // each pattern's symbol in UTF-8
    std::vector<std::uint8_t> shown_;
};

// The picture as plain lines of text, trailing blanks left off.
[[nodiscard]] std::string plain_text(const std::vector<std::uint8_t>& patterns, CellGrid grid,
                                     const SymbolTable& table);

}  // namespace linetrail::terminal
