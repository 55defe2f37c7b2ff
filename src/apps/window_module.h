#pragma once

#include <cstdint>
#include <memory>

#include "display/display.h"
#include "display/display_settings.h"

namespace linetrail::apps {

// The window displays live in a module of their own (linetrail-window.so), loaded
// when a window is asked for: SDL2, X11 and the 56 libraries behind them are mapped
// and relocated only by a run that shows a window, not by every start of
// linetrail-host, and a system without them still runs everything else.
//
// What the module gives its loader: the version it was built for and its factories.
struct WindowModule {
    const char* version;
    // A window of its own (window::WindowDisplay).
    std::unique_ptr<display::Display> (*window)(const display::DisplaySettings& settings);
    // A window another program owns, drawn with Xlib (window::X11WindowDisplay):
    // the window `id`, or the screen's root when `root`.
    std::unique_ptr<display::Display> (*x11_window)(const display::DisplaySettings& settings,
                                                    bool root, unsigned long id);
};

// The name of the module's one exported function, which returns its WindowModule.
inline constexpr const char* WINDOW_MODULE_ENTRY = "linetrail_window_module";
using WindowModuleEntry = const WindowModule* (*)();

// The factories, each loading the module beside the running executable (where it is
// installed relative to it) on first use; it stays loaded until the process ends.
// Each throws DisplayUnavailable, naming the module and the reason, when the module
// or a library it needs cannot be loaded, and otherwise what the display throws.
[[nodiscard]] std::unique_ptr<display::Display> make_window_display(
    const display::DisplaySettings& settings);
[[nodiscard]] std::unique_ptr<display::Display> make_x11_window_display(
    const display::DisplaySettings& settings, bool root, unsigned long id);

}  // namespace linetrail::apps
