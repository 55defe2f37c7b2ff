#pragma once

namespace linetrail::platform {

// Ends the program with `status` (0..255, the ERRORLEVEL a batch file sees) through
// DOS's function 4Ch, which frees the program's memory and returns to its parent.
[[noreturn]] void exit_process(int status);

}  // namespace linetrail::platform
