#pragma once

#include <cstdint>

#include "display/display_settings.h"
#include "host/host_options.h"

namespace linetrail::host {

// What the display is for: one run of the program, or a screensaver's animation after
// animation.
enum class DisplayUse : std::uint8_t { Run, Screensaver };

// The display settings the options ask for, the one place both executables read them:
//  * a run shows on the display named, or else on the terminal when standard output
//    is one and no trace goes there (otherwise on none); q or Esc at the terminal ends
//    it as closing the window does;
//  * a screensaver shows in a window (or the terminal, if named) covering its whole
//    screen, keeps every final screen showing, and any key at the terminal ends it.
[[nodiscard]] display::DisplaySettings display_settings(const HostOptions& options, DisplayUse use);

}  // namespace linetrail::host
