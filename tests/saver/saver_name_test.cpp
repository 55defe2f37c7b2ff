// Started by the screensaver's name, as xscreensaver starts it, the program goes by
// that name: in --version, in --help and in every message; started as linetrail-host,
// by that one.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "child_process.h"

namespace linetrail::testing {
namespace {

std::string program_at(const std::string& name) {
    return (std::filesystem::path(LINETRAIL_HOST_EXE).parent_path() / name).string();
}

struct NameCase {
    std::vector<std::string> arguments;
    int status;
    bool on_standard_error;  // else standard output
    std::string starts;      // what the text starts with, after the program's name
};

TEST(ProgramName, EveryTextNamesTheProgramItWasStartedAs) {
    const std::vector<NameCase> cases{
        {{"--version"}, 0, false, " 1."},
        {{"--bogus"}, 2, true, ": --bogus: unknown option"},
        {{"--screensaver", "--display", "none"}, 2, true, ": --screensaver: needs a display"},
        {{"--screensaver", "--display", "terminal", "--window-id", "7"},
         2,
         true,
         ": --window-id: draws in an X window"},
        {{"--screensaver", "--root"}, 1, true, ": cannot draw in an X window: DISPLAY is not set"},
    };
    for (const std::string name : {"linetrail-host", "linetrail-saver"}) {
        for (const NameCase& c : cases) {
            std::vector<std::string> words{program_at(name)};
            words.insert(words.end(), c.arguments.begin(), c.arguments.end());
            Command command(words);
            command.unset_environment = {"DISPLAY", "XSCREENSAVER_WINDOW"};
            const Outcome outcome = run(command);
            const std::string& text = c.on_standard_error ? outcome.err : outcome.out;
            EXPECT_EQ(outcome.status, c.status)
                << name << " " << c.arguments.front() << ": " << describe(outcome);
            EXPECT_TRUE(text.starts_with(name + c.starts))
                << name << " " << c.arguments.front() << " wrote: " << text;
        }
        const Outcome help = run(Command({program_at(name), "--help"}));
        EXPECT_NE(help.out.find("Usage: " + name + " "), std::string::npos) << help.out;
    }
}

}  // namespace
}  // namespace linetrail::testing
