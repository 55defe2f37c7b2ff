#include "saver_host.h"

#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <memory>

#include "host/host_display.h"
#include "host/screensaver.h"
#include "terminal/terminal_display.h"
#include "window_module.h"

namespace linetrail::apps {
namespace {

using host::HostOptions;
using host::ScreensaverOptions;

using display::DisplayKind;
using display::DisplayUnavailable;

std::unique_ptr<display::Display> saver_display(const HostOptions& options,
                                                const ScreensaverOptions& saver) {
    const display::DisplaySettings settings =
        host::display_settings(options, host::DisplayUse::Screensaver);
    if (saver.window_id) {
        return make_x11_window_display(settings, false, *saver.window_id);
    }
    if (options.display == DisplayKind::Terminal) {
        return terminal::make_terminal_display(settings);
    }
    if (options.display != DisplayKind::Window) {
        // A screensaver's host names its window here, for "root" hacks too.
        if (const char* named = std::getenv("XSCREENSAVER_WINDOW");
            named != nullptr && *named != '\0') {
            const auto id = host::parse_window_id(named);
            if (!id) {
                throw DisplayUnavailable(std::string("XSCREENSAVER_WINDOW is '") + named +
                                         "', not an X window id");
            }
            return make_x11_window_display(settings, false, *id);
        }
        if (saver.root) {
            return make_x11_window_display(settings, true, 0);
        }
        const char* x_display = std::getenv("DISPLAY");
        if ((x_display == nullptr || *x_display == '\0') && ::isatty(STDOUT_FILENO) == 1) {
            return terminal::make_terminal_display(settings);
        }
    }
    return make_window_display(settings);
}

}  // namespace

int run_saver(const HostOptions& options, int argc, char* argv[]) {
    const ScreensaverOptions& saver = *options.screensaver;
    int signal = 0;
    try {
        const host::StopSignals stop;
        const auto display = saver_display(options, saver);
        signal = host::run_screensaver(*display, options, saver, argc, argv);
    } catch (const display::DisplayClosed&) {
        // A key at the terminal, or its own window closed: the person ended it.
        return 0;
    }
    // The display is put away: end as the signal would have ended us.
    (void)std::signal(signal, SIG_DFL);
    (void)std::raise(signal);
    return 128 + signal;
}

}  // namespace linetrail::apps
