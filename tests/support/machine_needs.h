#pragma once

#include <string>
#include <vector>

namespace linetrail::testing {

// One thing a test needs from the machine beyond the build: a program, looked up on
// PATH like the shell does, or a file at an absolute path (a font), each with the
// Debian package that installs it (deps/debian/ lists them).
struct MachineNeed {
    std::string program_or_path;
    std::string package;
};

// Empty when the machine has every one of `needs`; otherwise one line naming each
// that is missing and the packages to install, for a test to fail with before it
// starts a program that would fail in a less telling way:
//   if (const auto missing = missing_from_machine({{"xterm", "xterm"}}); !missing.empty()) {
//       GTEST_FAIL() << missing;
//   }
[[nodiscard]] std::string missing_from_machine(const std::vector<MachineNeed>& needs);

}  // namespace linetrail::testing
