#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "display/display_settings.h"
#include "terminal/cell_fit.h"
#include "terminal/terminal_query.h"

namespace linetrail::terminal {

using display::GraphicsRequest;

// How the picture reaches the terminal.
enum class TerminalMode : std::uint8_t {
    Plain,    // the terminal cannot move the cursor (TERM unset or dumb): only the final
              // picture, as plain text
    Symbols,  // text symbols drawn in place, lit dots in the phosphor colour on black
    Sixels,
    Kitty,
};

// The symbols a picture of text is made of.
enum class SymbolSet : std::uint8_t {
    Braille,     // 2 x 4 dots a cell, the finest grid
    Blocks,      // block elements: halves, quadrants, eighths
    HalfBlocks,  // the few blocks every console font has
    Ascii,
};

// How the terminal draws a sixel image over an earlier one, which decides what a
// changed band must paint.
enum class SixelDrawing : std::uint8_t {
    Unknown,  // as if each cell showed only its newest image (mlterm does): every pixel
              // of whole cells, black and lit
    Layered,  // over the earlier image's pixels (XTerm): only the changed pixels
};

// The colours the terminal's text can take.
enum class TerminalColours : std::uint8_t {
    Direct,  // any RGB colour
    Indexed256,
    Indexed16,
    Default,  // only the terminal's own foreground and background
};

// What the environment says, read through chafa's terminal database, the locale and
// LINETRAIL_TERMINAL_GRAPHICS: hints for when the terminal does not answer.
struct TerminalHints {
    bool cursor_addressable = true;  // TERM is set and not dumb
    bool kitty = false;
    bool sixel = false;
    bool linux_console = false;
    bool utf8 = true;  // the locale's codeset
    TerminalColours colours = TerminalColours::Direct;
    GraphicsRequest request = GraphicsRequest::Auto;
};

// The terminal's size as the kernel has it; pixels 0 when it does not say.
struct KernelSize {
    CellGrid cells{80, 24};
    PixelSize pixels;
};

// Cells larger than this (or under 2 pixels a side) are taken as unknown.
inline constexpr PixelSize LARGEST_CELL{128, 256};
// What a terminal is taken to have when an image mode is asked for and it gives none.
inline constexpr PixelSize USUAL_CELL{10, 20};

struct TerminalTraits {
    TerminalMode mode = TerminalMode::Symbols;
    SymbolSet symbols = SymbolSet::Braille;
    TerminalColours colours = TerminalColours::Direct;
    CellGrid size{80, 24};
    std::optional<PixelSize> cell;  // pixels, when known
    bool synchronized_output = false;
    SixelDrawing sixel_drawing = SixelDrawing::Unknown;
    std::optional<bool> light_background;
    // Where the picture may start: the cursor's row, or the next when the cursor is
    // not at the start of its line.
    std::optional<int> start_row;
    friend bool operator==(const TerminalTraits&, const TerminalTraits&) = default;
};

// The terminal's cell size in pixels, from the kernel's size or else the replies.
[[nodiscard]] std::optional<PixelSize> cell_pixels(const KernelSize& size,
                                                   const TerminalReplies& replies);

// The decision, from what the terminal answered (its word counts first), the
// environment's hints and the kernel's size.
[[nodiscard]] TerminalTraits choose_terminal(const TerminalHints& hints,
                                             const TerminalReplies& replies,
                                             const KernelSize& size);

}  // namespace linetrail::terminal
