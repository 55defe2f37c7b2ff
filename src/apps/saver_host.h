#pragma once

#include "host/host_options.h"

namespace linetrail::apps {

// Runs --screensaver: picks where to draw (the --window-id window, the terminal when
// asked, the window XSCREENSAVER_WINDOW names, the --root window, or a window of its
// own), then runs animation after animation there until a signal, and ends by that
// signal once the display is put away; a key at the terminal or closing its own window
// ends it with 0. Throws what bringing up or keeping the display throws.
[[nodiscard]] int run_saver(const host::HostOptions& options, int argc, char* argv[]);

}  // namespace linetrail::apps
