#pragma once

#include <functional>
#include <string>

namespace linetrail::window {

// Xlib reports errors through handlers for the whole process, and its own print five
// lines without our name and end the process. These replace them: a protocol error
// (a window destroyed under us, say) is kept for the display to take and report in
// one line; a lost connection is said in one line of ours, naming `display_name`,
// and ends the process with status 1, since Xlib offers no way back from it. Outputs
// not yet committed are left as they were (their temporary files are unnamed).
void install_x_error_handlers(const std::string& display_name);

// The error code of the first protocol error since the last take, or 0.
[[nodiscard]] int take_x_error();

// Runs `open` (XOpenDisplay, or SDL bringing up its X driver) with whatever Xlib
// prints to standard error meanwhile (a server's refusal, "Authorization required,
// but no authorization protocol specified") caught, and returns that text as one line
// with control characters escaped; empty when it printed nothing.
[[nodiscard]] std::string with_xlib_output_caught(const std::function<void()>& open);

}  // namespace linetrail::window
