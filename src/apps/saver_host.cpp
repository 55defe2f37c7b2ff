#include "saver_host.h"

#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "display/pace_clock.h"
#include "host/host_display.h"
#include "host/screensaver.h"
#include "posix/message_text.h"
#include "terminal/terminal_display.h"
#include "window_module.h"

namespace linetrail::apps {
namespace {

using host::HostOptions;
using host::ScreensaverOptions;

using display::DisplayKind;
using display::DisplayUnavailable;

// Where the screensaver shows: a terminal, an X window some other program owns (by
// its id, or the root), or a window of its own.
struct SaverScreen {
    enum class Kind : std::uint8_t { Terminal, XWindow, OwnWindow };
    Kind kind = Kind::OwnWindow;
    bool root = false;     // for XWindow: the (virtual) root, or
    unsigned long id = 0;  // the window with this id
};

SaverScreen saver_screen(const HostOptions& options, const ScreensaverOptions& saver) {
    if (saver.window_id) {
        return {SaverScreen::Kind::XWindow, false, *saver.window_id};
    }
    if (options.display == DisplayKind::Terminal) {
        return {SaverScreen::Kind::Terminal};
    }
    if (options.display != DisplayKind::Window) {
        // A screensaver's host names its window here, for "root" hacks too.
        if (const char* named = std::getenv("XSCREENSAVER_WINDOW");
            named != nullptr && *named != '\0') {
            const auto id = host::parse_window_id(named);
            if (!id) {
                throw DisplayUnavailable("XSCREENSAVER_WINDOW is '" + posix::one_line(named) +
                                         "', not an X window id");
            }
            return {SaverScreen::Kind::XWindow, false, *id};
        }
        if (saver.root) {
            return {SaverScreen::Kind::XWindow, true, 0};
        }
        const char* x_display = std::getenv("DISPLAY");
        if ((x_display == nullptr || *x_display == '\0') && ::isatty(STDOUT_FILENO) == 1) {
            return {SaverScreen::Kind::Terminal};
        }
    }
    return {SaverScreen::Kind::OwnWindow};
}

std::unique_ptr<display::Display> saver_display(const HostOptions& options,
                                                const SaverScreen& screen) {
    const display::DisplaySettings settings =
        host::display_settings(options, host::DisplayUse::Screensaver);
    switch (screen.kind) {
        case SaverScreen::Kind::Terminal: {
            // Without a terminal that can draw in place there is nothing to show, and
            // no key could be read to end it.
            const char* term = std::getenv("TERM");
            const std::string_view kind = term != nullptr ? term : "";
            if (kind.empty() || kind == "dumb") {
                throw DisplayUnavailable(
                    "cannot run the screensaver on this terminal: TERM is " +
                    (kind.empty() ? std::string("not set") : "'" + posix::one_line(kind) + "'") +
                    ", which cannot draw in place");
            }
            return terminal::make_terminal_display(settings);
        }
        case SaverScreen::Kind::XWindow:
            return make_x11_window_display(settings, screen.root, screen.id);
        case SaverScreen::Kind::OwnWindow:
            break;
    }
    return make_window_display(settings);
}

}  // namespace

int run_saver(const HostOptions& options, int argc, char* argv[]) {
    const ScreensaverOptions& saver = *options.screensaver;
    const SaverScreen screen = saver_screen(options, saver);
    int signal = 0;
    try {
        // A terminal is put back as it was before the process ends, so a stop signal
        // ends the run and the display goes first. A window needs nothing put back,
        // and its X server may not answer (stopped, or gone): there a signal keeps
        // its action and ends the process at once, whatever the server does.
        std::optional<host::StopSignals> stop;
        if (screen.kind == SaverScreen::Kind::Terminal) {
            stop.emplace();
        }
        const auto display = saver_display(options, screen);
        display::SteadyPaceClock clock;
        signal = host::run_screensaver(*display, clock, options, saver, argc, argv);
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
