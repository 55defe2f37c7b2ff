#pragma once

#include <functional>

namespace linetrail::web {

// What the web host needs from the browser: a monotonic clock and a way to give the
// browser a turn. sleep(ms) returns after at least ms milliseconds, having let the
// page paint and handle input meanwhile (sleep(0) just yields once).
struct BrowserHooks {
    std::function<double()> now_ms;
    std::function<void(double ms)> sleep;
};

}  // namespace linetrail::web
