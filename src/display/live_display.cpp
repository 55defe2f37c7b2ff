#include "display/live_display.h"

namespace linetrail::display {

LiveDisplay::LiveDisplay(graphics::GraphicsService& service, const DisplaySettings& settings,
                         const DisplayFactories& factories)
    : service_(service) {
    switch (settings.kind) {
        case DisplayKind::None:
            return;
        case DisplayKind::Terminal:
            if (!factories.terminal) {
                throw DisplayUnavailable(
                    "cannot draw on the terminal: this program has no terminal display");
            }
            display_ = factories.terminal(settings);
            break;
        case DisplayKind::Window:
            if (!factories.window) {
                throw DisplayUnavailable(
                    "cannot open a window: this program has no window display");
            }
            display_ = factories.window(settings);
            break;
    }
    pacer_ = std::make_unique<Pacer>(*display_, settings.steps_per_second, clock_);
    attachment_.emplace(service_, *pacer_);
}

void LiveDisplay::finish() {
    if (display_) {
        display_->finish(service_.screen());
    }
}

}  // namespace linetrail::display
