#include "terminal/terminal_choice.h"

#include <array>
#include <utility>

namespace linetrail::terminal {
namespace {

bool sane(PixelSize cell) {
    return cell.width >= 2 && cell.height >= 2 && cell.width <= LARGEST_CELL.width &&
           cell.height <= LARGEST_CELL.height;
}

SymbolSet symbols_for(const TerminalHints& hints) {
    switch (hints.request) {
        case GraphicsRequest::Braille:
            return SymbolSet::Braille;
        case GraphicsRequest::Blocks:
            return SymbolSet::Blocks;
        case GraphicsRequest::Ascii:
            return SymbolSet::Ascii;
        default:
            break;
    }
    if (!hints.utf8) {
        return SymbolSet::Ascii;  // bytes past 0x7F would not be the symbols meant
    }
    return hints.linux_console ? SymbolSet::HalfBlocks : SymbolSet::Braille;
}

TerminalMode mode_for(const TerminalHints& hints, const TerminalReplies& replies, bool cell_known) {
    if (!hints.cursor_addressable) {
        return TerminalMode::Plain;
    }
    switch (hints.request) {
        case GraphicsRequest::Kitty:
            return TerminalMode::Kitty;
        case GraphicsRequest::Sixel:
            return TerminalMode::Sixels;
        case GraphicsRequest::Auto:
            break;
        default:
            return TerminalMode::Symbols;
    }
    if (!cell_known) {
        return TerminalMode::Symbols;  // an image needs the cells' size in pixels
    }
    // A terminal that answered is taken at its word; one that did not, at the
    // environment's.
    const bool kitty = replies.attributes ? replies.kitty_graphics : hints.kitty;
    const bool sixel = replies.attributes ? replies.sixel : hints.sixel;
    if (kitty) {
        return TerminalMode::Kitty;
    }
    return sixel ? TerminalMode::Sixels : TerminalMode::Symbols;
}

}  // namespace

std::optional<PixelSize> cell_pixels(const KernelSize& size, const TerminalReplies& replies) {
    const int columns = std::max(size.cells.columns, 1);
    const int rows = std::max(size.cells.rows, 1);
    std::array<std::optional<PixelSize>, 3> candidates{};
    if (size.pixels.width > 0 && size.pixels.height > 0) {
        candidates[0] = PixelSize{size.pixels.width / columns, size.pixels.height / rows};
    }
    candidates[1] = replies.cell_pixels;
    if (replies.window_pixels) {
        candidates[2] =
            PixelSize{replies.window_pixels->width / columns, replies.window_pixels->height / rows};
    }
    for (const auto& candidate : candidates) {
        if (candidate && sane(*candidate)) {
            return candidate;
        }
    }
    return std::nullopt;
}

TerminalTraits choose_terminal(const TerminalHints& hints, const TerminalReplies& replies,
                               const KernelSize& size) {
    TerminalTraits traits;
    traits.size = size.cells;
    traits.cell = cell_pixels(size, replies);
    traits.mode = mode_for(hints, replies, traits.cell.has_value());
    if ((traits.mode == TerminalMode::Kitty || traits.mode == TerminalMode::Sixels) &&
        !traits.cell) {
        traits.cell = USUAL_CELL;
    }
    traits.symbols = symbols_for(hints);
    traits.colours = traits.mode == TerminalMode::Plain ? TerminalColours::Default : hints.colours;
    traits.synchronized_output =
        traits.mode != TerminalMode::Plain && replies.synchronized_output.value_or(false);
    if (replies.name && replies.name->starts_with("XTerm(")) {
        traits.sixel_drawing = SixelDrawing::Layered;
    }
    if (replies.background) {
        const monitor::Rgb bg = *replies.background;
        traits.light_background = 299 * bg.r + 587 * bg.g + 114 * bg.b > 128 * 1000;
    }
    if (replies.cursor_row) {
        traits.start_row = *replies.cursor_row + (replies.cursor_column.value_or(1) > 1 ? 1 : 0);
    }
    return traits;
}

}  // namespace linetrail::terminal
