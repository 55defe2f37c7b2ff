// The window module's entry: the one symbol linetrail-window.so exports, the table of
// the window displays' factories its loader (window_module.cpp) calls.
#include <memory>

#include "window/window_display.h"
#include "window/x11_window_display.h"
#include "window_module.h"

namespace {

using linetrail::display::Display;
using linetrail::display::DisplaySettings;

std::unique_ptr<Display> x11_window(const DisplaySettings& settings, bool root, unsigned long id) {
    using linetrail::window::WindowTarget;
    return std::make_unique<linetrail::window::X11WindowDisplay>(
        settings, root ? WindowTarget{WindowTarget::Kind::Root, 0}
                       : WindowTarget{WindowTarget::Kind::Id, id});
}

constexpr linetrail::apps::WindowModule MODULE{
    .version = LINETRAIL_VERSION,
    .window = linetrail::window::make_window_display,
    .x11_window = x11_window,
};

}  // namespace

extern "C" [[gnu::visibility("default")]] const linetrail::apps::WindowModule*
linetrail_window_module() {
    return &MODULE;
}
