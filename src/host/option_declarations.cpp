#include "host/option_declarations.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstddef>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "animation/constants.h"
#include "display/display_settings.h"
#include "host/file_formats.h"
#include "host/help_format.h"
#include "host/usage_error.h"
#include "host/version.h"
#include "monitor/name_table.h"
#include "monitor/phosphor.h"

namespace linetrail::host {
namespace {

// A check that passes the values `valid` accepts and names the rest as not being
// `description`: "'x' is not a seed 0..36".
CLI::Validator accepting(bool (*valid)(std::string_view), std::string description) {
    return {[valid, description = std::move(description)](std::string& text) -> std::string {
                return valid(text) ? std::string{} : "'" + text + "' is not " + description;
            },
            "", ""};
}

CLI::Validator whole_number(std::uint64_t limit, std::string description) {
    return {[limit, description = std::move(description)](std::string& text) -> std::string {
                if (parse_whole_number(text, limit)) {
                    return {};
                }
                return "'" + text + "' is not " + description;
            },
            "", ""};
}

// A file name for a file of `format`: refused when its extension names another
// format, as "final.jpg" for a PNG would, since every program that opens it would take
// it for what it is not. No extension, or one that names no format, is the user's.
CLI::Validator written_as(std::string_view format, std::string_view what,
                          std::string_view extension) {
    return {[format, what, extension](std::string& text) -> std::string {
                const auto named = format_named_by(text);
                if (!named || *named == format) {
                    return {};
                }
                return "'" + text + "' says " + std::string(*named) + ", but " + std::string(what) +
                       " is a " + std::string(format) + ": end the name in ." +
                       std::string(extension) + ", or in no extension";
            },
            "", ""};
}

// One of a few names; a near miss is answered with the name meant.
CLI::Validator choice_of(std::vector<std::string> names) {
    return {[names = std::move(names)](std::string& text) -> std::string {
                if (std::find(names.begin(), names.end(), text) != names.end()) {
                    return {};
                }
                std::string problem = "'" + text + "' is not " + either_of(names);
                const std::vector<std::string> nearest = nearest_names(text, names);
                if (!nearest.empty()) {
                    problem.append("; did you mean ").append(either_of(nearest)).append("?");
                }
                return problem;
            },
            "", ""};
}

// Accepts exactly the names in `table`.
template <typename Value, std::size_t N>
CLI::Validator choice_of(const monitor::NameTable<Value, N>& table) {
    std::vector<std::string> names;
    names.reserve(N);
    for (const auto& [name, value] : table) {
        names.emplace_back(name);
    }
    return choice_of(std::move(names));
}

// The names in `table` as a help text lists them: "a, b or c".
template <typename Value, std::size_t N>
std::string listed(const monitor::NameTable<Value, N>& table) {
    std::string text;
    for (std::size_t i = 0; i < N; ++i) {
        text.append(i == 0 ? "" : i + 1 == N ? " or " : ", ").append(table[i].first);
    }
    return text;
}

constexpr const char* HELP_FOOTER =
    "\nExamples:\n"
    "  linetrail-host --seed 7 --phosphor green --speed 100\n"
    "      Watch animation 7 in green, twice as fast.\n"
    "  linetrail-host --seed 7 --trace - | head -4\n"
    "      Print the first drawing calls of animation 7.\n"
    "  linetrail-host --clock 1234 --display none --record run.gif --snapshot end.png\n"
    "      Record a run and its final screen without showing it.\n"
    "\n"
    "Exit status: 0 when the run and every file are done; 1 when a file or the\n"
    "display fails; 2 for a wrong command line; 3 when the window is closed during\n"
    "the run; 128+N when signal N ends it. Files are only replaced when the whole\n"
    "run has succeeded.\n";

std::string description() {
    return "Runs the linetrail demo on a stand-in machine that you configure.\nThe demo draws " +
           std::to_string(animation::PASS_COUNT) + " passes of a " +
           std::to_string(animation::TRAIL_LENGTH) +
           "-segment trail through video interrupt 10h.\n";
}

void declare_animation(CLI::App& app, GivenOptions& given) {
    const std::string seed_range = "0.." + std::to_string(last_seed());
    auto* clock = app.add_option("--clock", given.clock,
                                 "Fix the clock reading, in whole seconds since 1970; cannot be "
                                 "given with --seed (default: the system clock)")
                      ->type_name("SECONDS")
                      ->group("Animation")
                      ->check(whole_number(std::numeric_limits<std::uint64_t>::max(),
                                           "a whole number of seconds 0..18446744073709551615"));
    auto* seed = app.add_option("--seed", given.seed,
                                "Choose one of the " + std::to_string(animation::SEED_MODULUS) +
                                    " animations, " + seed_range +
                                    ": the same as --clock N (default: from the clock)")
                     ->type_name("N")
                     ->group("Animation")
                     ->check(whole_number(last_seed(), "a seed " + seed_range));
    clock->excludes(seed);
    seed->excludes(clock);
}

void declare_display(CLI::App& app, GivenOptions& given) {
    app.add_option("--display", given.display,
                   "Where to show the screen: terminal, window or none (default: terminal "
                   "when standard output is one, else none). Closing the window during "
                   "the run ends it with status " +
                       std::to_string(EXIT_DISPLAY_CLOSED))
        ->type_name("KIND")
        ->group("Display")
        ->check(choice_of(display::DISPLAY_KIND_NAMES));
    app.add_option("--speed", given.speed,
                   "Animation steps a second on a display, 1.." +
                       std::to_string(MAX_STEPS_PER_SECOND) +
                       ", or 'max' for no pacing (default: " +
                       std::to_string(pace::DEFAULT_STEPS_PER_SECOND) + ")")
        ->type_name("STEPS")
        ->group("Display")
        ->check(accepting(is_speed, "a number of steps a second 1.." +
                                        std::to_string(MAX_STEPS_PER_SECOND) + " or 'max'"));
    app.add_option("--phosphor", given.phosphor,
                   "Colour of lit pixels on every display and recording: white, green or "
                   "amber (default: white)")
        ->type_name("COLOUR")
        ->group("Display")
        ->check(choice_of(monitor::PHOSPHOR_NAMES));
    app.add_option("--terminal-graphics", given.terminal_graphics,
                   "How the terminal display draws: " + listed(display::GRAPHICS_REQUEST_NAMES) +
                       " (default: auto, from what the terminal answers; braille, blocks "
                       "and ascii are symbols of that kind)")
        ->type_name("MODE")
        ->group("Display")
        ->check(choice_of(display::GRAPHICS_REQUEST_NAMES));
    app.add_option("--aspect", given.aspect,
                   "Shape of the picture: monitor (4:3, as the original tube showed it) or "
                   "square (1:1 pixels) (default: monitor)")
        ->type_name("SHAPE")
        ->group("Display")
        ->check(choice_of(monitor::ASPECT_NAMES));
    app.add_flag("--exit-when-done", given.exit_when_done,
                 std::string("Close the window when the program ends (default: keep showing the "
                             "last screen until it is closed, Esc or q)"))
        ->group("Display");
    app.add_flag("--fullscreen", given.fullscreen,
                 "Open the window over the whole display; F11 or f in it toggles this "
                 "(default: a window 720 pixels wide)")
        ->group("Display");
}

void declare_files(CLI::App& app, GivenOptions& given) {
    app.add_option("--trace", given.trace,
                   "Write every interrupt 10h call, one per line ('-' for "
                   "standard output; default: none)")
        ->type_name("FILE")
        ->group("Files");
    app.add_option("--snapshot", given.snapshot,
                   "Write the final screen as a 720x348 PNG (default: none)")
        ->type_name("FILE.png")
        ->group("Files")
        ->check(written_as("PNG", "the snapshot", "png"));
    auto* record = app.add_option("--record", given.record,
                                  "Record the run as an animated GIF, in time with --speed "
                                  "(at max: the default speed's timing; default: none)")
                       ->type_name("FILE.gif")
                       ->group("Files")
                       ->check(written_as("GIF", "the recording", "gif"));
    app.add_flag("--loop", given.loop,
                 "Make the --record GIF play over and over (default: once, ending on the "
                 "final screen)")
        ->needs(record)
        ->group("Files");
}

void declare_screensaver(CLI::App& app, GivenOptions& given) {
    auto* saver = app.add_flag("--screensaver", given.screensaver,
                               "Run animation after animation until a signal (or a key in "
                               "the terminal), in the window XSCREENSAVER_WINDOW names, the "
                               "--window-id or --root window, a window of its own, or the "
                               "terminal (default: one run)")
                      ->group("Screensaver");
    // It runs forever, so files written after the run would never come.
    for (const char* finite : {"--trace", "--snapshot", "--record", "--exit-when-done"}) {
        saver->excludes(app.get_option(finite));
    }
    // --screensaver or --loop, which cannot come together: checked with the others.
    app.add_option("--pause", given.pause,
                   "With --screensaver: how long each run's final screen stays "
                   "before the next run; with --loop: how long the recording holds its "
                   "final screen before it starts again (default: 10)")
        ->type_name("SECONDS")
        ->group("Screensaver")
        ->check(accepting([](std::string_view text) { return parse_pause(text).has_value(); },
                          "a number of seconds 0.." + std::to_string(MAX_PAUSE_SECONDS)));
    app.add_option("--window-id", given.window_id,
                   "With --screensaver: draw in this X window (decimal, or "
                   "hexadecimal after 0x; default: the one "
                   "XSCREENSAVER_WINDOW names)")
        ->type_name("ID")
        ->group("Screensaver")
        ->needs(saver)
        ->check(accepting([](std::string_view text) { return parse_window_id(text).has_value(); },
                          "an X window id"));
    // --window-id wins, as with xscreensaver's own hacks: its settings preview adds it
    // to the hack's command, which asks for --root.
    app.add_flag("--root", given.root,
                 "With --screensaver: draw on the screen's root window (the virtual "
                 "root a desktop puts over it, if any), unless --window-id names one "
                 "(default: off)")
        ->group("Screensaver")
        ->needs(saver);
}

}  // namespace

void declare_host_options(CLI::App& app, GivenOptions& given) {
    app.description(description());
    app.formatter(std::make_shared<HelpFormatter>());
    // Help and version are declared last, so their group ends the help.
    app.set_help_flag();
    declare_animation(app, given);
    declare_display(app, given);
    declare_files(app, given);
    declare_screensaver(app, given);
    app.set_help_flag("-h,--help", "Print this help and exit")->group("Help");
    app.set_version_flag("--version", std::string(program_name()) + " " + std::string(VERSION),
                         "Print the version and exit")
        ->group("Help");
    app.footer(HELP_FOOTER);
}

}  // namespace linetrail::host
