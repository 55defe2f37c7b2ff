#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

namespace linetrail::host {

// What the command line needs to know of an option to check where its value is.
struct OptionShape {
    std::vector<std::string> names;     // "--seed", "-h"; the first is the one messages use
    std::string value_name;             // "N", "FILE"; empty for a flag, which takes no value
    std::vector<std::string> excludes;  // names of options it cannot be given with
    std::vector<std::string> needs;     // names of options it must be given with
    bool answers_at_once = false;       // --help, --version: the rest is not looked at
};

// The command line's words, checked for their shape before any value is parsed.
struct CheckedArguments {
    // The first fault found, left to right, as one usage_line(); empty if none.
    std::optional<std::string> usage_error;
    // The arguments to hand the parser, in order: every option with a value spelt
    // "--name=value" (or "--name" and an empty word when the value is empty), so no
    // value is ever taken for an option; each flag once; an option that answers at
    // once alone. With a fault, those before it: a fault in their values comes first.
    std::vector<std::string> arguments;
};

// Finds unknown options (suggesting the nearest names), arguments that are no
// option's value, options missing their value, flags given a value, options given
// twice, options given with one they exclude or without one they need. An option's value is the
// next word whatever it is ("-", "-1"), unless it is "--" or spelt as a known option.
[[nodiscard]] CheckedArguments check_command_line(std::span<const OptionShape> options,
                                                  std::span<const std::string> words);

}  // namespace linetrail::host
