#include "host/host_options.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <array>
#include <charconv>
#include <filesystem>
#include <limits>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "host/message_text.h"
#include "host/version.h"

namespace linetrail::host {
namespace {

// Digits only: no sign, no spaces, no exponent, within 0..limit.
std::optional<std::uint64_t> parse_whole_number(std::string_view text, std::uint64_t limit) {
    if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size() || value > limit) {
        return std::nullopt;
    }
    return value;
}

CLI::Validator whole_number(std::uint64_t limit, const std::string& description) {
    return {[limit, description](std::string& text) -> std::string {
                if (parse_whole_number(text, limit)) {
                    return {};
                }
                return "'" + text + "' is not " + description;
            },
            "", ""};
}

// CLI11 reads "--name=" as "--name" with no value and takes the next argument as its
// value, so "--trace= --seed=3" would write a file named "--seed=3". An option given
// as "--name=" is passed on as "--name" and an empty value instead. Returns the
// arguments after the program name in reverse order, as CLI11 parses them.
std::vector<std::string> arguments_for_parsing(const CLI::App& app, int argc,
                                               const char* const argv[]) {
    std::vector<std::string> arguments;
    bool options_end = false;
    bool value_follows = false;  // the argument before was an option awaiting its value
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        const bool in_option_place = !options_end && !value_follows;
        value_follows = false;
        if (in_option_place && argument == "--") {
            options_end = true;
        } else if (in_option_place && argument.starts_with("--")) {
            const std::size_t equals = argument.find('=');
            const std::string name(argument.substr(0, equals));
            const CLI::Option* option = app.get_option_no_throw(name);
            if (option != nullptr && option->get_items_expected_min() > 0) {
                if (equals == std::string_view::npos) {
                    value_follows = true;
                } else if (equals + 1 == argument.size()) {
                    arguments.push_back(name);
                    arguments.emplace_back();
                    continue;
                }
            }
        }
        arguments.emplace_back(argument);
    }
    std::reverse(arguments.begin(), arguments.end());
    return arguments;
}

// Whether two output names lead to one file, however they are spelt ("out" and
// "./out", or a link and its target). Devices such as /dev/null may take several.
bool same_file(const std::string& a, const std::string& b) {
    if (a == "-" || b == "-") {
        return a == b;
    }
    // Spelt the same way is the same file; otherwise compare where both lead.
    const auto resolved = [](const std::string& name) -> std::optional<std::filesystem::path> {
        std::error_code error;
        auto path =
            std::filesystem::weakly_canonical(std::filesystem::absolute(name, error), error);
        return error ? std::nullopt : std::optional(std::move(path));
    };
    const auto path_a = resolved(a);
    const auto path_b = resolved(b);
    if (a != b && (!path_a || !path_b || *path_a != *path_b)) {
        return false;
    }
    std::error_code error;
    return !std::filesystem::exists(a, error) || std::filesystem::is_regular_file(a, error);
}

}  // namespace

ParseOutcome parse_host_options(int argc, const char* const argv[]) {
    CLI::App app{
        "Runs the linetrail demo on a stand-in machine that you configure.\n"
        "The demo draws 150 passes of a 15-segment trail through video interrupt 10h.",
        "linetrail-host"};
    app.set_version_flag("--version", std::string("linetrail-host ") + std::string(VERSION));
    app.get_formatter()->column_width(28);

    std::string clock_text;
    std::string seed_text;
    std::string trace_path;
    std::string snapshot_path;
    std::string record_path;

    auto* clock = app.add_option("--clock", clock_text,
                                 "Fix the clock reading, in whole seconds since 1970 "
                                 "(default: the system clock)")
                      ->type_name("SECONDS")
                      ->check(whole_number(std::numeric_limits<std::uint64_t>::max(),
                                           "a whole number of seconds 0..18446744073709551615"));
    auto* seed = app.add_option("--seed", seed_text,
                                "Choose one of the 37 animations: same as --clock N (default: "
                                "from the clock)")
                     ->type_name("N")
                     ->check(whole_number(36, "a seed 0..36"));
    std::string phosphor_name = "white";
    app.add_option("--phosphor", phosphor_name,
                   "Colour of lit pixels on every display and recording: white, green or "
                   "amber (default: white)")
        ->type_name("COLOUR")
        ->check(CLI::Validator(
            [](std::string& text) -> std::string {
                return monitor::phosphor_named(text)
                           ? std::string{}
                           : "'" + text + "' is not white, green or amber";
            },
            "", ""));
    std::string speed_text = std::to_string(DEFAULT_STEPS_PER_SECOND);
    app.add_option(
           "--speed", speed_text,
           "Animation steps a second on a display, 1.." + std::to_string(MAX_STEPS_PER_SECOND) +
               ", or 'max' for no pacing (default: " + std::to_string(DEFAULT_STEPS_PER_SECOND) +
               ")")
        ->type_name("STEPS")
        ->check(CLI::Validator(
            [](std::string& text) -> std::string {
                const auto steps = parse_whole_number(text, MAX_STEPS_PER_SECOND);
                return text == "max" || (steps && *steps > 0)
                           ? std::string{}
                           : "'" + text + "' is not a number of steps a second 1.." +
                                 std::to_string(MAX_STEPS_PER_SECOND) + " or 'max'";
            },
            "", ""));
    std::string display_name;
    auto* display_option =
        app.add_option("--display", display_name,
                       "Where to show the screen: terminal, window or none (default: terminal "
                       "when standard output is one, else none). Closing the window during "
                       "the run ends it with status " +
                           std::to_string(EXIT_DISPLAY_CLOSED))
            ->type_name("KIND")
            ->check(CLI::IsMember({"terminal", "window", "none"}));
    std::string graphics_name;
    auto* graphics_option =
        app.add_option(
               "--terminal-graphics", graphics_name,
               "How the terminal display draws: " + std::string(display::GRAPHICS_REQUEST_NAMES) +
                   " (default: auto, from what the terminal answers; braille, blocks "
                   "and ascii are symbols of that kind)")
            ->type_name("MODE")
            ->check(CLI::Validator(
                [](std::string& text) -> std::string {
                    return display::graphics_request_named(text)
                               ? std::string{}
                               : "'" + text + "' is not " +
                                     std::string(display::GRAPHICS_REQUEST_NAMES);
                },
                "", ""));
    std::string aspect_name = "monitor";
    app.add_option("--aspect", aspect_name,
                   "Shape of the picture: monitor (4:3, as the original tube showed it) or "
                   "square (1:1 pixels) (default: monitor)")
        ->type_name("SHAPE")
        ->check(CLI::IsMember({"monitor", "square"}));
    bool exit_when_done = false;
    app.add_flag("--exit-when-done", exit_when_done,
                 std::string("Close the window when the program ends (default: keep showing the "
                             "last screen until it is closed, Esc or q)"));
    clock->excludes(seed);
    seed->excludes(clock);
    auto* trace = app.add_option("--trace", trace_path,
                                 "Write every interrupt 10h call, one per line ('-' for "
                                 "standard output; default: none)")
                      ->type_name("FILE");
    auto* snapshot = app.add_option("--snapshot", snapshot_path,
                                    "Write the final screen as a 720x348 PNG (default: none)")
                         ->type_name("FILE.png");
    auto* record = app.add_option("--record", record_path,
                                  "Record the run as an animated GIF, in time with --speed "
                                  "(at max: the default speed's timing; default: none)")
                       ->type_name("FILE.gif");
    bool loop = false;
    app.add_flag("--loop", loop,
                 "Make the --record GIF play over and over (default: once, ending on the "
                 "final screen)")
        ->needs(record);

    try {
        auto arguments = arguments_for_parsing(app, argc, argv);
        app.parse(arguments);
    } catch (const CLI::CallForHelp&) {
        return {std::nullopt, app.help(), 0};
    } catch (const CLI::CallForAllHelp&) {
        return {std::nullopt, app.help("", CLI::AppFormatMode::All), 0};
    } catch (const CLI::CallForVersion&) {
        return {std::nullopt, app.version() + "\n", 0};
    } catch (const CLI::ParseError& error) {
        return {std::nullopt, "linetrail-host: " + one_line(error.what()) + "\n", EXIT_USAGE};
    }

    HostOptions options;
    if (clock->count() > 0) {
        options.clock = parse_whole_number(clock_text, std::numeric_limits<std::uint64_t>::max());
    } else if (seed->count() > 0) {
        options.clock = parse_whole_number(seed_text, 36);
    }
    if (speed_text == "max") {
        options.steps_per_second = std::nullopt;
    } else {
        options.steps_per_second =
            static_cast<std::uint32_t>(*parse_whole_number(speed_text, MAX_STEPS_PER_SECOND));
    }
    options.phosphor = *monitor::phosphor_named(phosphor_name);
    if (display_option->count() > 0) {
        options.display = display_name == "terminal" ? display::DisplayKind::Terminal
                          : display_name == "window" ? display::DisplayKind::Window
                                                     : display::DisplayKind::None;
    }
    if (graphics_option->count() > 0) {
        options.terminal_graphics = display::graphics_request_named(graphics_name);
    }
    options.aspect = aspect_name == "square" ? monitor::Aspect::Square : monitor::Aspect::Monitor;
    if (exit_when_done) {
        options.when_done = display::WhenDone::Close;
    }
    if (loop) {
        options.looping = recording::Looping::Forever;
    }
    for (auto [option, path, target] :
         {std::tuple{trace, &trace_path, &options.trace_path},
          std::tuple{snapshot, &snapshot_path, &options.snapshot_path},
          std::tuple{record, &record_path, &options.record_path}}) {
        if (option->count() > 0) {
            if (path->empty()) {
                return {std::nullopt,
                        "linetrail-host: " + option->get_name() + ": the file name is empty\n",
                        EXIT_USAGE};
            }
            *target = *path;
        }
    }
    // Two outputs under one name would overwrite each other, and only the last
    // committed would survive: refuse before anything runs.
    const std::array<std::pair<const char*, const std::optional<std::string>*>, 3> outputs{{
        {"--trace", &options.trace_path},
        {"--snapshot", &options.snapshot_path},
        {"--record", &options.record_path},
    }};
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        for (std::size_t j = i + 1; j < outputs.size(); ++j) {
            const auto& first = *outputs[i].second;
            const auto& second = *outputs[j].second;
            if (first && second && same_file(*first, *second)) {
                return {std::nullopt,
                        std::string("linetrail-host: ") + outputs[i].first + " and " +
                            outputs[j].first + " name the same file " +
                            one_line("'" + *first + "'") + "\n",
                        EXIT_USAGE};
            }
        }
    }
    if (options.display == display::DisplayKind::Terminal && options.trace_path == "-") {
        return {std::nullopt,
                "linetrail-host: --display terminal and --trace - cannot share standard output\n",
                EXIT_USAGE};
    }
    return {options, {}, 0};
}

}  // namespace linetrail::host
