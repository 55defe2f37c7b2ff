#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "monitor/name_table.h"
#include "monitor/phosphor.h"
#include "pace/step.h"

namespace linetrail::display {

enum class DisplayKind : std::uint8_t { None, Terminal, Window };

inline constexpr monitor::NameTable<DisplayKind, 3> DISPLAY_KIND_NAMES{{
    {"terminal", DisplayKind::Terminal},
    {"window", DisplayKind::Window},
    {"none", DisplayKind::None},
}};

// What a window does once the program has exited.
enum class WhenDone : std::uint8_t { KeepShowing, Close };

// How the terminal display draws: chosen from what the terminal answers, or a mode,
// or symbols of one set.
enum class GraphicsRequest : std::uint8_t { Auto, Kitty, Sixel, Symbols, Braille, Blocks, Ascii };

inline constexpr monitor::NameTable<GraphicsRequest, 7> GRAPHICS_REQUEST_NAMES{{
    {"auto", GraphicsRequest::Auto},
    {"kitty", GraphicsRequest::Kitty},
    {"sixel", GraphicsRequest::Sixel},
    {"symbols", GraphicsRequest::Symbols},
    {"braille", GraphicsRequest::Braille},
    {"blocks", GraphicsRequest::Blocks},
    {"ascii", GraphicsRequest::Ascii},
}};
[[nodiscard]] constexpr std::optional<GraphicsRequest> graphics_request_named(
    std::string_view name) {
    return monitor::value_named(GRAPHICS_REQUEST_NAMES, name);
}

// Which keys typed at the terminal end the run, as closing a window does.
enum class TerminalKeys : std::uint8_t {
    None,  // the terminal's input is left alone for the shell
    Quit,  // q or Esc
    Any,
};

struct DisplaySettings {
    DisplayKind kind = DisplayKind::None;
    monitor::Aspect aspect = monitor::Aspect::Monitor;
    monitor::Phosphor phosphor = monitor::Phosphor::White;
    // Empty: unpaced, as fast as the service draws.
    pace::Speed steps_per_second = pace::DEFAULT_STEPS_PER_SECOND;
    WhenDone when_done = WhenDone::KeepShowing;
    // Empty: as LINETRAIL_TERMINAL_GRAPHICS says, else automatic.
    std::optional<GraphicsRequest> terminal_graphics{};
    TerminalKeys terminal_keys = TerminalKeys::None;
    // A window starts over the whole display (F11 or f toggles it).
    bool fullscreen = false;
};

// The terminal when standard output is one, otherwise none.
[[nodiscard]] DisplayKind default_display_kind();

}  // namespace linetrail::display
