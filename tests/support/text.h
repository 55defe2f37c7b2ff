#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace linetrail::testing {

// The lines of `text`, without their newlines; a last line without one counts too.
[[nodiscard]] std::vector<std::string> lines_of(std::string_view text);

// How many times `what` (not empty) occurs in `text`, overlapping ones included.
[[nodiscard]] std::size_t occurrences(std::string_view text, std::string_view what);

// `text` quoted as one word for the POSIX shell, for commands typed into a shell.
[[nodiscard]] std::string shell_quoted(const std::string& text);

}  // namespace linetrail::testing
