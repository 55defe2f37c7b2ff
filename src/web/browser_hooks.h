#pragma once

#include <functional>

namespace linetrail::web {

// What the web host needs from the browser: a monotonic clock and ways to give the
// browser a turn. sleep(ms) returns after at least ms milliseconds, having let the
// page paint and handle input meanwhile (sleep(0) just yields once). wait_for_page()
// hands the browser the turn until the page wakes the run (to resume or to stop it),
// with no timer meanwhile; it may also return early, and the caller checks again.
struct BrowserHooks {
    std::function<double()> now_ms;
    std::function<void(double ms)> sleep;
    std::function<void()> wait_for_page;
};

}  // namespace linetrail::web
