#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace linetrail::host {

inline constexpr std::string_view HOST_PROGRAM = "linetrail-host";
// The name of the screensaver's own executable (a link to linetrail-host), which
// xscreensaver and its settings tool find the hack and its settings file by.
inline constexpr const char* SAVER_PROGRAM = "linetrail-saver";

// The name the program goes by in its messages, --help and --version: SAVER_PROGRAM
// when the process was started by that name (as xscreensaver starts it), HOST_PROGRAM
// otherwise.
[[nodiscard]] std::string_view program_name();

// Every usage error in one shape, one line ending in a newline:
//   <program_name()>: <subject>: <problem> (try --help)
// `subject` is the option (or argument) at fault, shown with its control characters
// escaped; `problem` says what is wrong with it.
[[nodiscard]] std::string usage_line(std::string_view subject, std::string_view problem);

// The candidates a person most likely meant by `given`: those fewest edits away (a
// letter missed, added, changed or two neighbours swapped, case ignored) if that is
// few enough to be a fair guess, the ones sharing the longest start with it among
// them; otherwise the only candidate `given` abbreviates. Usually one name; empty when
// nothing is close. Leading dashes are ignored in the comparison.
[[nodiscard]] std::vector<std::string> nearest_names(std::string_view given,
                                                     std::span<const std::string> candidates);

// "a", "a or b", "a, b or c": the accepted values of a choice, as a message lists them.
[[nodiscard]] std::string either_of(std::span<const std::string> choices);

}  // namespace linetrail::host
