#pragma once

#include <string_view>

namespace linetrail::platform {

// Ends the running program with `status`. Control goes back to the machine that
// started it (run_program), as DOS took it back: nothing more of the program runs,
// and the machine may still finish its own work before the process ends.
[[noreturn]] void exit_process(int status);

using EntryRoutine = void (*)(int argc, char* argv[]);

// Runs a program's entry routine and returns the status it exited with. A routine
// that returns without calling exit_process exits with 0.
[[nodiscard]] int run_program(EntryRoutine entry, int argc, char* argv[]);

// The name a program started by its name alone is given as argv[0].
inline constexpr std::string_view PROGRAM_NAME = "linetrail";

// The same, for a program started by its name alone (argv is PROGRAM_NAME and
// nothing more), as every run but an executable's own is.
[[nodiscard]] int run_program(EntryRoutine entry);

}  // namespace linetrail::platform
