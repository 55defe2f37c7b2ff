#include "host/host_options.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <string_view>
#include <utility>
#include <vector>

#include "host/command_line.h"
#include "host/option_checks.h"
#include "host/option_declarations.h"
#include "host/option_values.h"
#include "host/usage_error.h"

namespace linetrail::host {
namespace {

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

// Leaves options empty, which tells the caller that there is nothing to run, only a message to
// print.
ParseOutcome refused(std::string usage_error) {
    return {std::nullopt, std::move(usage_error), EXIT_USAGE, {}};
}

}  // namespace

// Three steps, each in its own file: the options are declared with the checks each
// value passes on its own (option_declarations), the values converted to what they
// ask for (option_values), and the combinations checked (option_checks).
ParseOutcome parse_host_options(int argc, const char* const argv[]) {
    CLI::App app{"", std::string(program_name())};
    GivenOptions given;
    declare_host_options(app, given);

    const std::vector<std::string> words(argv + std::min(argc, 1), argv + std::max(argc, 1));
    CheckedArguments checked = check_command_line(shapes_of(app), words);
    try {
        // The parser takes its arguments last first.
        std::reverse(checked.arguments.begin(), checked.arguments.end());
        app.parse(checked.arguments);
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
        return refused(checked.usage_error.value_or(usage_line_of(error)));
    }

    HostOptions options = convert_options(given);
    if (auto fault = cross_check(options)) {
        return refused(std::move(*fault));
    }
    return {std::move(options), {}, 0, {}};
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
