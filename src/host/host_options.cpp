/*
 * Turns the command line into a HostOptions to run with, or into a message and an exit status.
 * parse_host_options registers the options with CLI11, has check_command_line judge the shape of
 * the words, then lets the parser run the validators and fill local variables. Only after that are
 * the texts converted and the rules that span several options checked. Validators and conversions
 * share the same small parsing functions, so a text that passed its check converts without a
 * second error path. standard_output_conflict works on finished options, because its answer also
 * depends on where standard output goes.
 */
#include "host/host_options.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <filesystem>
#include <limits>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "animation/constants.h"
#include "host/command_line.h"
#include "host/help_format.h"
#include "host/message_text.h"
#include "host/usage_error.h"
#include "host/version.h"

namespace linetrail::host {
namespace {

// The clock only selects the seed, its reading modulo SEED_MODULUS: --seed names one
// of that many animations directly.
constexpr auto LAST_SEED = static_cast<std::uint64_t>(animation::SEED_MODULUS - 1);
// Used in both the help of --seed and its refusal, so the two quote the same limit.
const std::string SEED_RANGE = "0.." + std::to_string(LAST_SEED);

// Digits only: no sign, no spaces, no exponent, within 0..limit.
std::optional<std::uint64_t> parse_whole_number(std::string_view text, std::uint64_t limit) {
    // Leading zeros pass, so "007" is 7. The empty text is refused here and is not read as 0.
    if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // A text of digits can still overflow: "18446744073709551616" is one more than 64 bits hold,
    // and from_chars reports that while leaving value at 0. Without the error test it would pass
    // as a valid 0.
    if (error != std::errc{} || end != text.data() + text.size() || value > limit) {
        return std::nullopt;
    }
    return value;
}

// Seconds with up to three decimals ("10", "0.25"), 0..MAX_PAUSE_SECONDS.
constexpr std::uint64_t MAX_PAUSE_SECONDS = 86'400;
// Reads the parts on either side of the point as separate whole numbers, so no floating-point
// rounding enters. Both parts need at least one digit once there is a point: ".5" and "10." are
// refused.
std::optional<std::chrono::milliseconds> parse_pause(std::string_view text) {
    const std::size_t point = text.find('.');
    const auto whole = parse_whole_number(text.substr(0, point), MAX_PAUSE_SECONDS);
    std::uint64_t thousandths = 0;
    if (point != std::string_view::npos) {
        const std::string_view fraction = text.substr(point + 1);
        const auto digits = parse_whole_number(fraction, 999);
        // The size is tested as well as the value, because leading zeros hide extra decimals:
        // "0001" is only 1, within 999, but has four digits.
        if (!digits || fraction.size() > 3) {
            return std::nullopt;
        }
        thousandths = *digits;
        // Scales the digits by the places not written: "25" has two digits, so it is multiplied by
        // 10 once and gives 250, while "025" has three and stays 25.
        for (std::size_t i = fraction.size(); i < 3; ++i) {
            thousandths *= 10;
        }
    }
    // The whole part may equal the limit only with nothing after it: "86400.000" passes,
    // "86400.001" does not.
    if (!whole || (*whole == MAX_PAUSE_SECONDS && thousandths > 0)) {
        return std::nullopt;
    }
    return std::chrono::milliseconds(*whole * 1000 + thousandths);
}

// Builds a check that accepts by returning an empty string and refuses by returning the complaint,
// as CLI11 expects. The limit and description are captured by copy, since the validator is kept in
// the option and used long after this call has returned.
CLI::Validator whole_number(std::uint64_t limit, const std::string& description) {
    return {[limit, description](std::string& text) -> std::string {
                if (parse_whole_number(text, limit)) {
                    return {};
                }
                return "'" + text + "' is not " + description;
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
                // The suggestion is added only when there is a near name; otherwise the list of
                // valid names is the whole answer.
                const std::vector<std::string> nearest = nearest_names(text, names);
                if (!nearest.empty()) {
                    problem.append("; did you mean ").append(either_of(nearest)).append("?");
                }
                return problem;
            },
            "", ""};
}

// What check_command_line needs of every option the parser was given.
std::vector<OptionShape> shapes_of(const CLI::App& app) {
    // Reads the shapes back from the parser's own options, so the names, exclusions and needs are
    // declared once, in parse_host_options, and both checks work from the same declarations.
    std::vector<OptionShape> shapes;
    for (const CLI::Option* option : app.get_options()) {
        OptionShape shape;
        // Long names go in first because messages use the first one: the help option is "--help"
        // there, not "-h". CLI11 stores names without their dashes, so they are put back here.
        for (const std::string& name : option->get_lnames()) {
            shape.names.push_back("--" + name);
        }
        for (const std::string& name : option->get_snames()) {
            shape.names.push_back("-" + name);
        }
        // A flag expects no items and keeps an empty value_name, which is what marks it as a flag.
        // An option that takes a value must therefore never have an empty one, hence the fallback.
        if (option->get_items_expected_max() > 0) {
            shape.value_name =
                option->get_type_name().empty() ? std::string("VALUE") : option->get_type_name();
        }
        for (const CLI::Option* excluded : option->get_excludes()) {
            shape.excludes.push_back(excluded->get_name());
        }
        for (const CLI::Option* needed : option->get_needs()) {
            shape.needs.push_back(needed->get_name());
        }
        shape.answers_at_once = option == app.get_help_ptr() || option == app.get_version_ptr();
        shapes.push_back(std::move(shape));
    }
    return shapes;
}

// A parser's complaint, "<option>: <what is wrong>", in the one shape of usage errors.
std::string usage_line_of(const CLI::ParseError& error) {
    // Splits at the first ": ", so a complaint that contains a colon itself stays whole. "--seed:
    // '9x' is not a seed" becomes the option "--seed" and the rest as its message. Text that does
    // not start with an option's dash is reported under "command line" instead.
    const std::string_view text = error.what();
    const std::size_t colon = text.find(": ");
    if (text.starts_with("-") && colon != std::string_view::npos) {
        return usage_line(text.substr(0, colon), text.substr(colon + 2));
    }
    return usage_line("command line", text);
}

// Whether two output names lead to one file, however they are spelt ("out" and
// "./out", or a link and its target). Devices such as /dev/null may take several.
bool same_file(const std::string& a, const std::string& b) {
    // "-" is standard output and not a file name, so it must not be resolved as a path: it matches
    // only another "-".
    if (a == "-" || b == "-") {
        return a == b;
    }
    // Spelt the same way is the same file; otherwise compare where both lead.
    const auto resolved = [](const std::string& name) -> std::optional<std::filesystem::path> {
        std::error_code error;
        // weakly_canonical follows links in the part of the path that exists and keeps the rest,
        // so a file that has yet to be created can be compared too.
        auto path =
            std::filesystem::weakly_canonical(std::filesystem::absolute(name, error), error);
        return error ? std::nullopt : std::optional(std::move(path));
    };
    const auto path_a = resolved(a);
    const auto path_b = resolved(b);
    // Names spelt alike go on to the last test even when they cannot be resolved. Names spelt
    // differently count as one file only if both resolve, and to the same path.
    if (a != b && (!path_a || !path_b || *path_a != *path_b)) {
        return false;
    }
    std::error_code error;
    // A missing file counts as shared, since both outputs would create it. An existing one counts
    // only if it is a regular file, which is what lets /dev/null be given twice.
    return !std::filesystem::exists(a, error) || std::filesystem::is_regular_file(a, error);
}

// Leaves options empty, which tells the caller that there is nothing to run, only a message to
// print.
ParseOutcome refused(std::string usage_error) {
    return {std::nullopt, std::move(usage_error), EXIT_USAGE, {}};
}

// Fixed text that must be kept in step by hand: the statuses repeat the EXIT_ constants, and
// "twice as fast" for --speed 100 holds only while the default speed is 50.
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

}  // namespace

// Accepts a number only if it uses up the whole text, so "12ab" is refused but "0x12ab" is read. A
// bare "0x" leaves nothing to parse and is refused. The largest id accepted is 536870911, one
// below 2 to the power 29.
std::optional<unsigned long> parse_window_id(std::string_view text) {
    int base = 10;
    if (text.starts_with("0x") || text.starts_with("0X")) {
        text.remove_prefix(2);
        base = 16;
    }
    unsigned long id = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), id, base);
    // X resource ids have 29 bits; 0 is no window.
    if (text.empty() || error != std::errc{} || end != text.data() + text.size() || id == 0 ||
        id >= (1UL << 29U)) {
        return std::nullopt;
    }
    return id;
}

// Works in a fixed order: register the options, check the words, parse, convert, then test the
// combinations. The first fault found ends the call through refused(), so the order of the later
// tests decides which of several faults the user reads.
ParseOutcome parse_host_options(int argc, const char* const argv[]) {
    CLI::App app{description(), std::string(HOST_PROGRAM)};
    app.formatter(std::make_shared<HelpFormatter>());
    // Help and version are added last, so their group ends the help.
    app.set_help_flag();

    // CLI11 keeps references to these variables and writes to them during app.parse, so they must
    // live as long as the app. Values are taken as text so that the strict parsers above judge
    // them, and not the library's own number conversion.
    std::string clock_text;
    std::string seed_text;
    std::string trace_path;
    std::string snapshot_path;
    std::string record_path;

    // The upper limit is spelt out in the message and must match the numeric limit passed beside
    // it.
    auto* clock = app.add_option("--clock", clock_text,
                                 "Fix the clock reading, in whole seconds since 1970; cannot be "
                                 "given with --seed (default: the system clock)")
                      ->type_name("SECONDS")
                      ->group("Animation")
                      ->check(whole_number(std::numeric_limits<std::uint64_t>::max(),
                                           "a whole number of seconds 0..18446744073709551615"));
    auto* seed = app.add_option("--seed", seed_text,
                                "Choose one of the " + std::to_string(animation::SEED_MODULUS) +
                                    " animations, " + SEED_RANGE +
                                    ": the same as --clock N (default: from the clock)")
                     ->type_name("N")
                     ->group("Animation")
                     ->check(whole_number(LAST_SEED, "a seed " + SEED_RANGE));
    // Both options end up in options.clock, so only one of them can be given.
    clock->excludes(seed);
    seed->excludes(clock);

    std::string display_name;
    auto* display_option =
        app.add_option("--display", display_name,
                       "Where to show the screen: terminal, window or none (default: terminal "
                       "when standard output is one, else none). Closing the window during "
                       "the run ends it with status " +
                           std::to_string(EXIT_DISPLAY_CLOSED))
            ->type_name("KIND")
            ->group("Display")
            ->check(choice_of({"terminal", "window", "none"}));
    // The default is held as text, so the conversion after parsing treats a given and an omitted
    // --speed alike.
    std::string speed_text = std::to_string(pace::DEFAULT_STEPS_PER_SECOND);
    app.add_option("--speed", speed_text,
                   "Animation steps a second on a display, 1.." +
                       std::to_string(MAX_STEPS_PER_SECOND) +
                       ", or 'max' for no pacing (default: " +
                       std::to_string(pace::DEFAULT_STEPS_PER_SECOND) + ")")
        ->type_name("STEPS")
        ->group("Display")
        ->check(CLI::Validator(
            [](std::string& text) -> std::string {
                // parse_whole_number allows 0, which would mean no steps at all, so it is refused
                // separately.
                const auto steps = parse_whole_number(text, MAX_STEPS_PER_SECOND);
                return text == "max" || (steps && *steps > 0)
                           ? std::string{}
                           : "'" + text + "' is not a number of steps a second 1.." +
                                 std::to_string(MAX_STEPS_PER_SECOND) + " or 'max'";
            },
            "", ""));
    // Each name in the check below must be one that monitor::phosphor_named knows, because its
    // result is dereferenced without a test.
    std::string phosphor_name = "white";
    app.add_option("--phosphor", phosphor_name,
                   "Colour of lit pixels on every display and recording: white, green or "
                   "amber (default: white)")
        ->type_name("COLOUR")
        ->group("Display")
        ->check(choice_of({"white", "green", "amber"}));
    // The help takes its names from the display code, but the list that is checked is written out
    // here, so a new name has to be added to both.
    std::string graphics_name;
    auto* graphics_option =
        app.add_option(
               "--terminal-graphics", graphics_name,
               "How the terminal display draws: " + std::string(display::GRAPHICS_REQUEST_NAMES) +
                   " (default: auto, from what the terminal answers; braille, blocks "
                   "and ascii are symbols of that kind)")
            ->type_name("MODE")
            ->group("Display")
            ->check(choice_of({"auto", "kitty", "sixel", "symbols", "braille", "blocks", "ascii"}));
    std::string aspect_name = "monitor";
    app.add_option("--aspect", aspect_name,
                   "Shape of the picture: monitor (4:3, as the original tube showed it) or "
                   "square (1:1 pixels) (default: monitor)")
        ->type_name("SHAPE")
        ->group("Display")
        ->check(choice_of({"monitor", "square"}));
    bool exit_when_done = false;
    auto* exit_when_done_flag =
        app.add_flag(
               "--exit-when-done", exit_when_done,
               std::string("Close the window when the program ends (default: keep showing the "
                           "last screen until it is closed, Esc or q)"))
            ->group("Display");

    bool fullscreen = false;
    app.add_flag("--fullscreen", fullscreen,
                 "Open the window over the whole display; F11 or f in it toggles this "
                 "(default: a window 720 pixels wide)")
        ->group("Display");

    auto* trace = app.add_option("--trace", trace_path,
                                 "Write every interrupt 10h call, one per line ('-' for "
                                 "standard output; default: none)")
                      ->type_name("FILE")
                      ->group("Files");
    auto* snapshot = app.add_option("--snapshot", snapshot_path,
                                    "Write the final screen as a 720x348 PNG (default: none)")
                         ->type_name("FILE.png")
                         ->group("Files");
    auto* record = app.add_option("--record", record_path,
                                  "Record the run as an animated GIF, in time with --speed "
                                  "(at max: the default speed's timing; default: none)")
                       ->type_name("FILE.gif")
                       ->group("Files");
    // Declared after --record because needs() takes the option's pointer. --loop without --record
    // is an error, not something silently ignored.
    bool loop = false;
    app.add_flag("--loop", loop,
                 "Make the --record GIF play over and over (default: once, ending on the "
                 "final screen)")
        ->needs(record)
        ->group("Files");

    bool screensaver = false;
    auto* saver = app.add_flag("--screensaver", screensaver,
                               "Run animation after animation until a signal (or a key in "
                               "the terminal), in the window XSCREENSAVER_WINDOW names, the "
                               "--window-id or --root window, a window of its own, or the "
                               "terminal (default: one run)")
                      ->group("Screensaver");
    // It runs forever, so files written after the run would never come.
    saver->excludes(trace)->excludes(snapshot)->excludes(record)->excludes(exit_when_done_flag);
    // The validator calls parse_pause only for its verdict, and the value is parsed again after
    // the whole line is accepted. The 86400 in the message repeats MAX_PAUSE_SECONDS, and the 10
    // in the help repeats DEFAULT_PAUSE.
    std::string pause_text;
    auto* pause = app.add_option("--pause", pause_text,
                                 "With --screensaver: how long each run's final screen stays "
                                 "before the next run (default: 10)")
                      ->type_name("SECONDS")
                      ->group("Screensaver")
                      ->needs(saver)
                      ->check(CLI::Validator(
                          [](std::string& text) -> std::string {
                              return parse_pause(text)
                                         ? std::string{}
                                         : "'" + text + "' is not a number of seconds 0..86400";
                          },
                          "", ""));
    std::string window_text;
    auto* window_id = app.add_option("--window-id", window_text,
                                     "With --screensaver: draw in this X window (decimal, or "
                                     "hexadecimal after 0x; default: the one "
                                     "XSCREENSAVER_WINDOW names)")
                          ->type_name("ID")
                          ->group("Screensaver")
                          ->needs(saver)
                          ->check(CLI::Validator(
                              [](std::string& text) -> std::string {
                                  return parse_window_id(text)
                                             ? std::string{}
                                             : "'" + text + "' is not an X window id";
                              },
                              "", ""));
    // Excludes --window-id because both say where to draw. The later clash with --display terminal
    // relies on this to name the one option that was given.
    bool root = false;
    app.add_flag("--root", root,
                 "With --screensaver: draw on the screen's root window (the virtual "
                 "root a desktop puts over it, if any; default: off)")
        ->group("Screensaver")
        ->needs(saver)
        ->excludes(window_id);

    app.set_help_flag("-h,--help", "Print this help and exit")->group("Help");
    app.set_version_flag("--version", std::string(HOST_PROGRAM) + " " + std::string(VERSION),
                         "Print the version and exit")
        ->group("Help");
    app.footer(HELP_FOOTER);

    const std::vector<std::string> words(argv + std::min(argc, 1), argv + std::max(argc, 1));
    // Has to come after the last option is added: shapes_of sees only what is registered by now,
    // and an option added later would be reported as unknown.
    CheckedArguments checked = check_command_line(shapes_of(app), words);
    // The order of the handlers matters. The help, version, validation and conversion exceptions
    // all derive from ParseError, so that handler must stay last or it would catch them and report
    // a request for help as an error.
    try {
        // The parser takes its arguments last first.
        std::reverse(checked.arguments.begin(), checked.arguments.end());
        app.parse(checked.arguments);
        // The words before the fault parsed cleanly, so the fault itself is now the first thing
        // wrong. In "--seed 7 --bogus" the seed is accepted here and --bogus is reported.
        if (checked.usage_error) {
            return refused(*checked.usage_error);
        }
    } catch (const CLI::CallForHelp&) {
        return {std::nullopt, app.help(), 0, "the help"};
    } catch (const CLI::CallForAllHelp&) {
        return {std::nullopt, app.help("", CLI::AppFormatMode::All), 0, "the help"};
    } catch (const CLI::CallForVersion&) {
        return {std::nullopt, app.version() + "\n", 0, "the version"};
    } catch (const CLI::ValidationError& error) {
        // A bad value comes before any fault in the shape further right.
        return refused(usage_line_of(error));
    } catch (const CLI::ConversionError& error) {
        return refused(usage_line_of(error));
    } catch (const CLI::ParseError& error) {
        // The parser saw only the words before a shape fault, so it may miss an option that stands
        // further right. With "--pause 5 --bogus --screensaver" it would complain that
        // --screensaver is absent; the fault already found is the true one and wins.
        return refused(checked.usage_error.value_or(usage_line_of(error)));
    }

    HostOptions options;
    if (clock->count() > 0) {
        // A seed is stored as a clock reading. It is below SEED_MODULUS, so the modulo leaves it
        // unchanged: --seed 7 gives the reading 7 and selects animation 7. With neither option the
        // clock stays empty.
        options.clock = parse_whole_number(clock_text, std::numeric_limits<std::uint64_t>::max());
    } else if (seed->count() > 0) {
        options.clock = parse_whole_number(seed_text, LAST_SEED);
    }
    if (speed_text == "max") {
        options.steps_per_second = std::nullopt;
    } else {
        // The text has passed its validator or is the default, which no validator sees, so the
        // default must itself lie within the limit. At most 1,000,000 is left, which fits 32 bits.
        options.steps_per_second =
            static_cast<std::uint32_t>(*parse_whole_number(speed_text, MAX_STEPS_PER_SECOND));
    }
    options.phosphor = *monitor::phosphor_named(phosphor_name);
    // Asks whether the option was given, so that an omitted --display stays empty and the choice
    // is left for later.
    if (display_option->count() > 0) {
        options.display = display_name == "terminal" ? display::DisplayKind::Terminal
                          : display_name == "window" ? display::DisplayKind::Window
                                                     : display::DisplayKind::None;
    }
    // Left empty unless given, so that LINETRAIL_TERMINAL_GRAPHICS can still have its say.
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
    options.fullscreen = fullscreen;
    if (screensaver) {
        ScreensaverOptions& saving = options.screensaver.emplace();
        // Without --pause the member keeps DEFAULT_PAUSE.
        if (pause->count() > 0) {
            saving.pause = *parse_pause(pause_text);
        }
        if (window_id->count() > 0) {
            saving.window_id = parse_window_id(window_text);
        }
        saving.root = root;
        // Only an explicit "none" is refused here. An omitted --display is still empty at this
        // point and passes.
        if (options.display == display::DisplayKind::None) {
            return refused(usage_line("--screensaver", "needs a display to show, not none"));
        }
        if (options.display == display::DisplayKind::Terminal &&
            (saving.window_id || saving.root)) {
            return refused(usage_line(saving.root ? "--root" : "--window-id",
                                      "draws in an X window, not with --display terminal"));
        }
    }
    // Copies each path that was given and leaves the others empty, so later code can tell "not
    // asked for" from a name. An option given with an empty value is an error, not the same as
    // leaving it out.
    for (auto [option, path, target] :
         {std::tuple{trace, &trace_path, &options.trace_path},
          std::tuple{snapshot, &snapshot_path, &options.snapshot_path},
          std::tuple{record, &record_path, &options.record_path}}) {
        if (option->count() > 0) {
            if (path->empty()) {
                return refused(usage_line(option->get_name(), "the file name is empty"));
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
    // Starting j after i compares each pair once and no output with itself: trace with snapshot,
    // trace with record, snapshot with record. The message blames the later of the two and quotes
    // its spelling.
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        for (std::size_t j = i + 1; j < outputs.size(); ++j) {
            const auto& first = *outputs[i].second;
            const auto& second = *outputs[j].second;
            if (first && second && same_file(*first, *second)) {
                return refused(usage_line(outputs[j].first, std::string("names the same file as ") +
                                                                outputs[i].first + ": '" + *second +
                                                                "'"));
            }
        }
    }
    // An empty trace_path never equals "-", so this needs no test for whether --trace was given.
    if (options.display == display::DisplayKind::Terminal && options.trace_path == "-") {
        return refused(usage_line("--trace",
                                  "'-' is standard output, where --display terminal shows "
                                  "the screen"));
    }
    return {options, {}, 0, {}};
}

// Looks only at the two binary outputs; a trace is text and may go to a terminal.
std::optional<std::string> standard_output_conflict(const HostOptions& options,
                                                    bool standard_output_is_terminal) {
    if (!standard_output_is_terminal) {
        return std::nullopt;
    }
    for (const auto& [name, path, kind] : {std::tuple{"--snapshot", &options.snapshot_path, "PNG"},
                                           std::tuple{"--record", &options.record_path, "GIF"}}) {
        // The tuple holds a pointer to the optional, so this compares the optional itself, and an
        // output that was not asked for is simply unequal.
        if (*path == "-") {
            return usage_line(name, std::string("will not write a ") + kind +
                                        " onto a terminal; name a file or redirect standard "
                                        "output");
        }
    }
    return std::nullopt;
}

}  // namespace linetrail::host
