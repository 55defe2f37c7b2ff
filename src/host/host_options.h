#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "display/display_settings.h"
#include "monitor/phosphor.h"
#include "pace/step.h"
#include "recording/gif_encoder.h"

namespace linetrail::host {

// How linetrail-host sets up the machine. The program itself ignores its arguments.
inline constexpr std::uint32_t MAX_STEPS_PER_SECOND = 1'000'000;

// How linetrail-host runs as a screensaver (--screensaver): where it draws, and how
// long each run's final screen stays.
struct ScreensaverOptions {
    static constexpr std::chrono::milliseconds DEFAULT_PAUSE = pace::DEFAULT_FINAL_HOLD;
    std::chrono::milliseconds pause = DEFAULT_PAUSE;
    // An X window to draw in (--window-id), or the screen's root (--root); with
    // neither, the window XSCREENSAVER_WINDOW names, if it names one.
    std::optional<unsigned long> window_id;
    bool root = false;
};

struct HostOptions {
    std::optional<std::uint64_t> clock;  // fixed clock reading; the system clock when empty
    std::optional<std::string> trace_path;
    std::optional<std::string> snapshot_path;
    std::optional<std::string> record_path;  // animated GIF of the run
    recording::Looping looping = recording::Looping::Once;
    // --pause: how long a final screen stays, the screensaver's or a looping
    // recording's; empty for pace::DEFAULT_FINAL_HOLD.
    std::optional<std::chrono::milliseconds> pause;
    // Steps a second with a display; empty means unpaced ("--speed max").
    pace::Speed steps_per_second = pace::DEFAULT_STEPS_PER_SECOND;
    monitor::Phosphor phosphor = monitor::Phosphor::White;
    // Empty: the terminal when standard output is one (and no trace goes there),
    // otherwise none.
    std::optional<display::DisplayKind> display;
    monitor::Aspect aspect = monitor::Aspect::Monitor;
    display::WhenDone when_done = display::WhenDone::KeepShowing;
    // Empty: as LINETRAIL_TERMINAL_GRAPHICS says, else chosen by asking the terminal.
    std::optional<display::GraphicsRequest> terminal_graphics;
    bool fullscreen = false;  // a window over the whole display
    std::optional<ScreensaverOptions> screensaver;
};

// An X window id as X programs write it: decimal, or hexadecimal after 0x. Empty when
// the text is neither, or the id is 0 or does not fit X's 29 bits.
[[nodiscard]] std::optional<unsigned long> parse_window_id(std::string_view text);

// What the command line asks for: a run, or text to print and an exit status
// (--help and --version print to standard output and exit 0; a bad command line
// prints one usage_line() to standard error and exits 2).
struct ParseOutcome {
    std::optional<HostOptions> options;
    std::string message;
    int exit_status = 0;
    std::string text_name;  // what a message for standard output is: "the help", "the version"
};

inline constexpr int EXIT_USAGE = 2;
inline constexpr int EXIT_OUTPUT_FAILED = 1;   // also: the display could not be brought up
inline constexpr int EXIT_DISPLAY_CLOSED = 3;  // the window was closed before the program ended

[[nodiscard]] ParseOutcome parse_host_options(int argc, const char* const argv[]);

// A usage error for options that would put a picture's bytes onto a terminal, which
// can only show them as garbage; empty when there is none.
[[nodiscard]] std::optional<std::string> standard_output_conflict(const HostOptions& options,
                                                                  bool standard_output_is_terminal);

}  // namespace linetrail::host
