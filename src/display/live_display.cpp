#include "display/live_display.h"

#include <unistd.h>

#include "display/terminal_display.h"
#include "display/window_display.h"

extern char** environ;  // NOLINT: the process environment, as POSIX provides it

namespace linetrail::display {

DisplayKind default_display_kind() {
    return ::isatty(STDOUT_FILENO) == 1 ? DisplayKind::Terminal : DisplayKind::None;
}

LiveDisplay::LiveDisplay(graphics::GraphicsService& service, const DisplaySettings& settings)
    : service_(service) {
    switch (settings.kind) {
        case DisplayKind::None:
            return;
        case DisplayKind::Terminal:
            display_ = std::make_unique<TerminalDisplay>(STDOUT_FILENO, settings, environ);
            break;
        case DisplayKind::Window:
            display_ = std::make_unique<WindowDisplay>(settings);
            break;
    }
    pacer_ = std::make_unique<Pacer>(*display_, settings.steps_per_second, clock_);
    service_.attach(*pacer_);
}

LiveDisplay::~LiveDisplay() {
    if (pacer_) {
        service_.detach(*pacer_);
    }
}

void LiveDisplay::finish() {
    if (display_) {
        display_->finish(service_.screen());
    }
}

}  // namespace linetrail::display
