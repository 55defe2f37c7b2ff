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

// How far the terminal shows its image protocol working, which decides what a frame
// after the first sends.
enum class ImageUpdates : std::uint8_t {
    Whole,          // the whole picture again, as one image in the same place
    ChangedCells,   // sixel: runs of changed whole cells, every pixel painted (each cell
                    // shows only its newest image, as in mlterm and foot)
    ChangedPixels,  // sixel: only the changed pixels, the rest transparent (XTerm draws
                    // an image over the earlier one's pixels)
    InPlace,        // kitty: changed rectangles written into the image (a=f)
};

// Who the terminal says it is, from XTVERSION and the secondary device attributes.
enum class TerminalKind : std::uint8_t {
    Unknown,
    XTerm,
    Kitty,
    Konsole,
    Foot,
    WezTerm,
    Mlterm,
    Vte,
    Tmux,
};
[[nodiscard]] TerminalKind terminal_kind(const TerminalReplies& replies);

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
    graphics::Size pixels;
};

// Cells larger than this (or under 2 pixels a side) are taken as unknown.
inline constexpr graphics::Size LARGEST_CELL{128, 256};
// What a terminal is taken to have when an image mode is asked for and it gives none.
inline constexpr graphics::Size USUAL_CELL{10, 20};
// The largest sixel image sent to a terminal that does not say what it takes: the
// most common limit (XTerm's default maxGraphicSize), above which XTerm drops it.
inline constexpr graphics::Size USUAL_SIXEL_LIMIT{1000, 1000};
// However large a terminal says it takes, images stay within this, so memory and
// each frame's cost stay bounded.
inline constexpr graphics::Size LARGEST_IMAGE{2560, 1600};

struct TerminalTraits {
    TerminalMode mode = TerminalMode::Symbols;
    SymbolSet symbols = SymbolSet::Braille;
    TerminalColours colours = TerminalColours::Direct;
    CellGrid size{80, 24};
    std::optional<graphics::Size> cell;  // pixels, when known
    bool synchronized_output = false;
    ImageUpdates updates = ImageUpdates::Whole;
    // The largest image sent, in pixels (image modes).
    graphics::Size image_limit = LARGEST_IMAGE;
    std::optional<bool> light_background;
    // The terminal rewraps a line longer than its width into more rows when it is
    // narrowed (and joins them again when widened), as VTE, kitty, Konsole, foot,
    // WezTerm, tmux and alacritty do; XTerm, mlterm, st and the Linux console cut it.
    bool reflows = false;
    // Where the picture may start: the cursor's row, or the next when the cursor is
    // not at the start of its line.
    std::optional<int> start_row;
    friend bool operator==(const TerminalTraits&, const TerminalTraits&) = default;
};

// The terminal's cell size in pixels, from the kernel's size or else the replies.
[[nodiscard]] std::optional<graphics::Size> cell_pixels(const KernelSize& size,
                                                        const TerminalReplies& replies);

// The decision, from what the terminal answered (its word counts first), the
// environment's hints and the kernel's size. A protocol is used only as far as the
// terminal is known to show it right: kitty's in-place edits only in kitty, which
// alone of the terminals that answer the kitty query applies them (Konsole 22.12
// answers OK and ignores every a=f); sixels drawn over earlier ones only in XTerm.
[[nodiscard]] TerminalTraits choose_terminal(const TerminalHints& hints,
                                             const TerminalReplies& replies,
                                             const KernelSize& size);

}  // namespace linetrail::terminal
