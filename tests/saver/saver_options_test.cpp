// The screensaver's command line: what --screensaver and its options parse to, what
// they refuse, and the single-dash spelling a screensaver host uses.
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "host/host_options.h"
#include "host/screensaver.h"

namespace linetrail::host {
namespace {

using namespace std::chrono_literals;

ParseOutcome parse(std::vector<const char*> arguments) {
    arguments.insert(arguments.begin(), "linetrail-host");
    return parse_host_options(static_cast<int>(arguments.size()), arguments.data());
}

struct SaverCase {
    const char* name;
    std::vector<const char*> arguments;
    std::chrono::milliseconds pause;
    std::optional<unsigned long> window_id;
    bool root = false;
};

// gtest shows a case as its command line instead of a dump of its bytes.
void PrintTo(const SaverCase& c, std::ostream* out) {
    for (const char* argument : c.arguments) {
        *out << (argument == c.arguments.front() ? "" : " ") << argument;
    }
}

class SaverOptionsParse : public ::testing::TestWithParam<SaverCase> {};

TEST_P(SaverOptionsParse, GivesTheSaversSettings) {
    const SaverCase& c = GetParam();
    const auto outcome = parse(c.arguments);
    ASSERT_TRUE(outcome.options) << outcome.message;
    ASSERT_TRUE(outcome.options->screensaver);
    EXPECT_EQ(outcome.options->screensaver->pause, c.pause);
    EXPECT_EQ(outcome.options->screensaver->window_id, c.window_id);
    EXPECT_EQ(outcome.options->screensaver->root, c.root);
}

INSTANTIATE_TEST_SUITE_P(
    Options, SaverOptionsParse,
    ::testing::Values(
        SaverCase{"Defaults", {"--screensaver"}, 10s, std::nullopt, false},
        SaverCase{"NoPause", {"--screensaver", "--pause", "0"}, 0ms, std::nullopt, false},
        SaverCase{
            "PauseInTenths", {"--screensaver", "--pause", "2.5"}, 2500ms, std::nullopt, false},
        SaverCase{"PauseInThousandthsAfterEqualsAndRoot",
                  {"--screensaver", "--pause=0.125", "--root"},
                  125ms,
                  std::nullopt,
                  true},
        SaverCase{
            "PauseOfADay", {"--screensaver", "--pause", "86400"}, 86400s, std::nullopt, false},
        SaverCase{"WindowIdInHex",
                  {"--screensaver", "--window-id", "0x1c00007"},
                  10s,
                  0x1c00007UL,
                  false},
        SaverCase{"WindowIdInDecimal",
                  {"--screensaver", "--window-id", "4194313"},
                  10s,
                  4194313UL,
                  false},
        SaverCase{"WindowIdInHexWithCapitalX",
                  {"--screensaver", "--window-id", "0X1F"},
                  10s,
                  0x1FUL,
                  false},
        // xscreensaver's settings preview adds --window-id to the command, --root and all:
        // the window wins, in either order.
        SaverCase{"RootThenWindowId",
                  {"--screensaver", "--root", "--window-id", "0x2a00007"},
                  10s,
                  0x2a00007UL,
                  false},
        SaverCase{
            "WindowIdThenRoot", {"--screensaver", "--window-id", "5", "--root"}, 10s, 5UL, false}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(SaverOptions, NotAskedForIsNoSaver) {
    const auto outcome = parse({"--seed", "3"});
    ASSERT_TRUE(outcome.options);
    EXPECT_FALSE(outcome.options->screensaver);
}

TEST(SaverOptions, BadValuesAndConflictsAreOneLineUsageErrors) {
    for (const auto& arguments : std::vector<std::vector<const char*>>{
             {"--screensaver", "--pause", "-1"},
             {"--screensaver", "--pause", "1.2345"},
             {"--screensaver", "--pause", "86400.5"},
             {"--screensaver", "--pause", "1e3"},
             {"--screensaver", "--pause", ".5."},
             {"--screensaver", "--window-id", "0"},
             {"--screensaver", "--window-id", "0x"},
             {"--screensaver", "--window-id", "12abc"},
             {"--screensaver", "--window-id", "0x20000000"},  // beyond X's 29 bits
             {"--pause", "3"},  // the saver's options need --screensaver
             {"--root"},
             {"--window-id", "5"},
             {"--screensaver", "--trace", "t.txt"},  // it never ends, so never writes these
             {"--screensaver", "--snapshot", "s.png"},
             {"--screensaver", "--record", "r.gif"},
             {"--screensaver", "--exit-when-done"},
             {"--screensaver", "--display", "none"},
             {"--screensaver", "--display", "terminal", "--root"},
             {"--screensaver", "--display", "terminal", "--window-id", "7"},
         }) {
        const auto outcome = parse(arguments);
        std::string words;
        for (const char* word : arguments) {
            words.append(word).push_back(' ');
        }
        EXPECT_FALSE(outcome.options) << words;
        EXPECT_EQ(outcome.exit_status, EXIT_USAGE) << words;
        EXPECT_TRUE(outcome.message.starts_with("linetrail-host: ")) << words << outcome.message;
        EXPECT_EQ(outcome.message.find('\n'), outcome.message.size() - 1)
            << words << outcome.message;
    }
}

TEST(SaverArguments, ScreensaverHostsSpellingBecomesOurs) {
    const std::vector<const char*> argv{"/usr/bin/linetrail-saver",
                                        "-root",
                                        "-speed",
                                        "200",
                                        "--pause",
                                        "3",
                                        "-",
                                        "-7",
                                        "-v",
                                        "--",
                                        "-root"};
    EXPECT_EQ(
        saver_arguments(static_cast<int>(argv.size()), argv.data()),
        (std::vector<std::string>{"/usr/bin/linetrail-saver", "--screensaver", "--root", "--speed",
                                  "200", "--pause", "3", "-", "-7", "-v", "--", "-root"}));
}

}  // namespace
}  // namespace linetrail::host
