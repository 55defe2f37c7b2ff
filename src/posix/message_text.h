#pragma once

#include <string>
#include <string_view>

namespace linetrail::posix {

// Text from outside (the command line, the environment, a server's or a terminal's
// reply) shown in a message, with its control characters escaped (a newline as \n,
// the others as \xNN), so a message naming it stays one line.
[[nodiscard]] std::string one_line(std::string_view text);

}  // namespace linetrail::posix
