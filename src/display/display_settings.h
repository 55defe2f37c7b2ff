#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "monitor/phosphor.h"
#include "pace/step.h"

namespace linetrail::display {

enum class DisplayKind : std::uint8_t { None, Terminal, Window };

// What a window does once the program has exited.
enum class WhenDone : std::uint8_t { KeepShowing, Close };

// How the terminal display draws: chosen from what the terminal answers, or a mode,
// or symbols of one set.
enum class GraphicsRequest : std::uint8_t { Auto, Kitty, Sixel, Symbols, Braille, Blocks, Ascii };

inline constexpr std::string_view GRAPHICS_REQUEST_NAMES =
    "auto, kitty, sixel, symbols, braille, blocks or ascii";
[[nodiscard]] std::optional<GraphicsRequest> graphics_request_named(std::string_view name);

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
