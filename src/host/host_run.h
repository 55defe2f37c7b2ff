#pragma once

#include "display/live_display.h"
#include "graphics/graphics_service.h"
#include "host/host_options.h"

namespace linetrail::host {

// One run of the program as linetrail-host makes it: every output the options name
// opened as one transaction before the program starts (a file that cannot be written
// stops the run before anything is drawn), the machine set up with the display the
// options ask for (from `displays`) and the trace writer and GIF recorder attached,
// the program run to its exit, then the snapshot and recording written and every file
// committed together, then the display finished. `watcher`, if given, is attached
// after the host's own observers for the run (the soak fingerprints runs with it).
// Returns the program's exit status; throws OutputError, DisplayUnavailable,
// DisplayClosed and the recorder's errors as they come, with no file replaced.
[[nodiscard]] int run_host(const HostOptions& options, int argc, char* argv[],
                           const display::DisplayFactories& displays,
                           graphics::ServiceObserver* watcher = nullptr);

}  // namespace linetrail::host
