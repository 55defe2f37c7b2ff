#pragma once

#include <optional>
#include <string>

#include "host/host_options.h"

namespace linetrail::host {

// What no single option's check can see: a combination of values that cannot run
// (a screensaver with no display, two outputs writing one file, the trace and the
// terminal display both on standard output). One usage_line(), or empty when the
// options can run together.
[[nodiscard]] std::optional<std::string> cross_check(const HostOptions& options);

}  // namespace linetrail::host
