#include "terminal/terminal_choice.h"

#include <array>
#include <utility>

namespace linetrail::terminal {
namespace {

bool sane(graphics::Size cell) {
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

// The kitty protocol as the terminal shows it working: in-place edits only where
// they are known to be applied.
bool kitty_in_place(TerminalKind kind, const TerminalReplies& replies) {
    return kind == TerminalKind::Kitty || (!replies.attributes && kind == TerminalKind::Unknown);
}

bool sixel_usable(const TerminalReplies& replies) {
    // Two registers: black and the phosphor colour.
    return replies.sixel && replies.colour_registers.value_or(2) >= 2;
}

TerminalMode mode_for(const TerminalHints& hints, const TerminalReplies& replies, TerminalKind kind,
                      bool cell_known) {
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
    if (!replies.attributes) {
        // Silent: the environment's word.
        if (hints.kitty) {
            return TerminalMode::Kitty;
        }
        return hints.sixel ? TerminalMode::Sixels : TerminalMode::Symbols;
    }
    // A terminal that answered is taken at its word, and only as far as it is known
    // to keep it: an OK to the kitty query is not enough where edits are ignored
    // (Konsole 22.12 answers OK and keeps showing a kitty image's first version; it
    // gets sixels, each image whole sixels high: it draws a sixel's six rows whole).
    if (replies.kitty_graphics && kitty_in_place(kind, replies)) {
        return TerminalMode::Kitty;
    }
    if (sixel_usable(replies)) {
        return TerminalMode::Sixels;
    }
    return TerminalMode::Symbols;
}

ImageUpdates updates_for(TerminalMode mode, TerminalKind kind, const TerminalReplies& replies) {
    if (mode == TerminalMode::Kitty) {
        return kitty_in_place(kind, replies) ? ImageUpdates::InPlace : ImageUpdates::Whole;
    }
    if (mode != TerminalMode::Sixels) {
        return ImageUpdates::Whole;
    }
    return kind == TerminalKind::XTerm ? ImageUpdates::ChangedPixels : ImageUpdates::ChangedCells;
}

}  // namespace

TerminalKind terminal_kind(const TerminalReplies& replies) {
    static constexpr std::array<std::pair<std::string_view, TerminalKind>, 6> NAMES{{
        {"XTerm(", TerminalKind::XTerm},
        {"kitty(", TerminalKind::Kitty},
        {"Konsole ", TerminalKind::Konsole},
        {"foot(", TerminalKind::Foot},
        {"WezTerm ", TerminalKind::WezTerm},
        {"tmux ", TerminalKind::Tmux},
    }};
    if (replies.name) {
        for (const auto& [prefix, kind] : NAMES) {
            if (replies.name->starts_with(prefix)) {
                return kind;
            }
        }
        return TerminalKind::Unknown;
    }
    // Terminals without XTVERSION, by the model number they give.
    constexpr int MLTERM_MODEL = 24;
    constexpr int VTE_MODEL = 65;
    if (replies.model == MLTERM_MODEL) {
        return TerminalKind::Mlterm;
    }
    return replies.model == VTE_MODEL ? TerminalKind::Vte : TerminalKind::Unknown;
}

std::optional<graphics::Size> cell_pixels(const KernelSize& size, const TerminalReplies& replies) {
    const int columns = std::max(size.cells.columns, 1);
    const int rows = std::max(size.cells.rows, 1);
    std::array<std::optional<graphics::Size>, 3> candidates{};
    if (size.pixels.width > 0 && size.pixels.height > 0) {
        candidates[0] = graphics::Size{size.pixels.width / columns, size.pixels.height / rows};
    }
    candidates[1] = replies.cell_pixels;
    if (replies.window_pixels) {
        candidates[2] = graphics::Size{replies.window_pixels->width / columns,
                                       replies.window_pixels->height / rows};
    }
    for (const auto& candidate : candidates) {
        if (candidate && sane(*candidate)) {
            return candidate;
        }
    }
    return std::nullopt;
}

namespace {

// Whether the terminal rewraps long lines when narrowed, by who it says it is. One that
// says only model 0 in its secondary attributes (alacritty; Windows Terminal and iTerm2
// too) rewraps; an unknown one is taken to cut, which leaves at worst pieces of an old
// picture, where taking a cutting terminal for a rewrapping one would erase lines
// above the picture that are not ours.
bool reflows(TerminalKind kind, const TerminalReplies& replies) {
    switch (kind) {
        case TerminalKind::Vte:
        case TerminalKind::Kitty:
        case TerminalKind::Konsole:
        case TerminalKind::Foot:
        case TerminalKind::WezTerm:
        case TerminalKind::Tmux:
            return true;
        case TerminalKind::Unknown:
            return !replies.name && replies.model == 0;
        case TerminalKind::XTerm:
        case TerminalKind::Mlterm:
            break;
    }
    return false;
}

}  // namespace

TerminalTraits choose_terminal(const TerminalHints& hints, const TerminalReplies& replies,
                               const KernelSize& size) {
    TerminalTraits traits;
    traits.size = size.cells;
    traits.cell = cell_pixels(size, replies);
    const TerminalKind kind = terminal_kind(replies);
    traits.mode = mode_for(hints, replies, kind, traits.cell.has_value());
    traits.updates = updates_for(traits.mode, kind, replies);
    traits.reflows = reflows(kind, replies);
    if (traits.mode == TerminalMode::Sixels) {
        const graphics::Size said = replies.sixel_limit.value_or(USUAL_SIXEL_LIMIT);
        traits.image_limit = {std::min(said.width, LARGEST_IMAGE.width),
                              std::min(said.height, LARGEST_IMAGE.height)};
    }
    if ((traits.mode == TerminalMode::Kitty || traits.mode == TerminalMode::Sixels) &&
        !traits.cell) {
        traits.cell = USUAL_CELL;
    }
    traits.symbols = symbols_for(hints);
    traits.colours = traits.mode == TerminalMode::Plain ? TerminalColours::Default : hints.colours;
    traits.synchronized_output =
        traits.mode != TerminalMode::Plain && replies.synchronized_output.value_or(false);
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
