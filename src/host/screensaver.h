#pragma once

#include <chrono>
#include <csignal>
#include <string>
#include <vector>

#include "display/display.h"
#include "display/pace_clock.h"
#include "host/host_options.h"
#include "host/usage_error.h"

namespace linetrail::host {

// Catches SIGTERM, SIGINT and SIGHUP for its lifetime (putting back what was there
// before), so a screensaver asked to stop can leave its display as it found it before
// it ends; one the user set to be ignored stays ignored. Signal handlers are
// process-wide: make at most one at a time.
class StopSignals {
  public:
    StopSignals();
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;
    StopSignals(StopSignals&&) = delete;
    StopSignals& operator=(StopSignals&&) = delete;

    // The signal that came first, or 0.
    [[nodiscard]] static int received();

  private:
    struct sigaction previous_term_ {};
    struct sigaction previous_int_ {};
    struct sigaction previous_hup_ {};
};

// The command line as linetrail-host reads it when started as SAVER_PROGRAM: with
// --screensaver first, and the single-dash long options screensaver hosts pass
// ("-root", "-window-id 0x...", "-speed 200") spelt with two dashes.
[[nodiscard]] std::vector<std::string> saver_arguments(int argc, const char* const argv[]);

// Runs the program on a fresh machine again and again, forever, shown on `display`
// at `options.steps_per_second`: each run reads the clock anew (or takes the fixed
// reading), starts on a cleared screen and makes exactly the calls `--clock` with that
// reading makes; its final screen stays for `saver.pause`, during which the display
// is polled at least every HOLD_POLL_INTERVAL. `pace_clock` paces the runs and times
// the pause (the calendar clock a run reads is the machine's). Returns only when a signal
// StopSignals catches comes, with the signal's number, after `display` has had its last present
// (without StopSignals it runs until the process is ended); a display that is closed or lost throws
// as it would in any run.
inline constexpr std::chrono::milliseconds HOLD_POLL_INTERVAL{20};
[[nodiscard]] int run_screensaver(display::Display& display, display::PaceClock& pace_clock,
                                  const HostOptions& options, const ScreensaverOptions& saver,
                                  int argc, char* argv[]);

}  // namespace linetrail::host
