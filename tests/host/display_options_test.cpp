#include <gtest/gtest.h>

#include <cstddef>
#include <optional>
#include <ostream>
#include <vector>

#include "host/host_display.h"
#include "host/host_options.h"

namespace linetrail::host {
namespace {

using display::DisplayKind;
using display::WhenDone;
using monitor::Aspect;

ParseOutcome parse(std::vector<const char*> arguments) {
    arguments.insert(arguments.begin(), "linetrail-host");
    return parse_host_options(static_cast<int>(arguments.size()), arguments.data());
}

struct DisplayOptionCase {
    std::vector<const char*> arguments;
    std::optional<DisplayKind> display;
    Aspect aspect;
    WhenDone when_done;
};

// gtest shows a case as its command line instead of a dump of its bytes.
void PrintTo(const DisplayOptionCase& c, std::ostream* out) {
    if (c.arguments.empty()) {
        *out << "no options";
    }
    for (const char* argument : c.arguments) {
        *out << (argument == c.arguments.front() ? "" : " ") << argument;
    }
}

class DisplayOptions : public ::testing::TestWithParam<DisplayOptionCase> {};

TEST_P(DisplayOptions, Parse) {
    const auto& c = GetParam();
    const auto outcome = parse(c.arguments);
    ASSERT_TRUE(outcome.options) << outcome.message;
    EXPECT_EQ(outcome.options->display, c.display);
    EXPECT_EQ(outcome.options->aspect, c.aspect);
    EXPECT_EQ(outcome.options->when_done, c.when_done);
}

INSTANTIATE_TEST_SUITE_P(
    Options, DisplayOptions,
    ::testing::Values(
        // No --display: the host chooses from standard output.
        DisplayOptionCase{{}, std::nullopt, Aspect::Monitor, WhenDone::KeepShowing},
        DisplayOptionCase{{"--display", "window", "--aspect", "square", "--exit-when-done"},
                          DisplayKind::Window,
                          Aspect::Square,
                          WhenDone::Close},
        DisplayOptionCase{
            {"--display=terminal"}, DisplayKind::Terminal, Aspect::Monitor, WhenDone::KeepShowing},
        DisplayOptionCase{{"--display", "none", "--aspect", "monitor"},
                          DisplayKind::None,
                          Aspect::Monitor,
                          WhenDone::KeepShowing}));

TEST(DisplayOptions, BadValuesAndConflictsAreUsageErrors) {
    for (const auto& arguments : std::vector<std::vector<const char*>>{
             {"--display", "screen"},
             {"--display"},
             {"--aspect", "wide"},
             {"--exit-when-done=maybe"},
             {"--display", "terminal", "--trace", "-"},  // both want standard output
         }) {
        const auto outcome = parse(arguments);
        EXPECT_FALSE(outcome.options) << arguments.front();
        EXPECT_EQ(outcome.exit_status, EXIT_USAGE) << arguments.front();
        EXPECT_TRUE(outcome.message.starts_with("linetrail-host: ")) << outcome.message;
        EXPECT_EQ(outcome.message.find('\n'), outcome.message.size() - 1) << outcome.message;
    }
}

// Every name in `table` given to `option` gives its own value, as `read` finds it in
// the options.
template <typename Value, std::size_t N, typename Read>
void expect_every_name(const char* option, const monitor::NameTable<Value, N>& table, Read read) {
    for (const auto& [name, value] : table) {
        const auto outcome = parse({option, name.data()});
        ASSERT_TRUE(outcome.options) << option << " " << name << ": " << outcome.message;
        EXPECT_EQ(read(*outcome.options), value) << option << " " << name;
    }
}

TEST(DisplayOptions, EveryNameInTheTablesSelectsItsValue) {
    expect_every_name("--phosphor", monitor::PHOSPHOR_NAMES,
                      [](const HostOptions& o) { return o.phosphor; });
    expect_every_name("--aspect", monitor::ASPECT_NAMES,
                      [](const HostOptions& o) { return o.aspect; });
    expect_every_name("--display", display::DISPLAY_KIND_NAMES,
                      [](const HostOptions& o) { return *o.display; });
    expect_every_name("--terminal-graphics", display::GRAPHICS_REQUEST_NAMES,
                      [](const HostOptions& o) { return *o.terminal_graphics; });
}

// The settings each executable shows with, from the same command lines. Standard
// output is not a terminal under the test runner, so a run with no display named
// shows on none.
struct SettingsCase {
    const char* name;
    std::vector<const char*> arguments;
    DisplayUse use;
    display::DisplaySettings expected;
};

void PrintTo(const SettingsCase& c, std::ostream* out) {
    *out << c.name;
}

class SettingsFromOptions : public ::testing::TestWithParam<SettingsCase> {};

TEST_P(SettingsFromOptions, AreWhatTheDisplayIsGiven) {
    const SettingsCase& c = GetParam();
    const auto outcome = parse(c.arguments);
    ASSERT_TRUE(outcome.options) << outcome.message;
    const display::DisplaySettings settings = display_settings(*outcome.options, c.use);
    EXPECT_EQ(settings.kind, c.expected.kind);
    EXPECT_EQ(settings.aspect, c.expected.aspect);
    EXPECT_EQ(settings.phosphor, c.expected.phosphor);
    EXPECT_EQ(settings.steps_per_second, c.expected.steps_per_second);
    EXPECT_EQ(settings.when_done, c.expected.when_done);
    EXPECT_EQ(settings.terminal_graphics, c.expected.terminal_graphics);
    EXPECT_EQ(settings.terminal_keys, c.expected.terminal_keys);
    EXPECT_EQ(settings.fullscreen, c.expected.fullscreen);
}

using display::TerminalKeys;
using monitor::Phosphor;

INSTANTIATE_TEST_SUITE_P(
    Uses, SettingsFromOptions,
    ::testing::Values(
        SettingsCase{"run_by_default", {}, DisplayUse::Run, {.terminal_keys = TerminalKeys::Quit}},
        SettingsCase{"run_in_a_window",
                     {"--display", "window", "--aspect", "square", "--phosphor", "amber", "--speed",
                      "max", "--exit-when-done", "--fullscreen"},
                     DisplayUse::Run,
                     {.kind = DisplayKind::Window,
                      .aspect = Aspect::Square,
                      .phosphor = Phosphor::Amber,
                      .steps_per_second = std::nullopt,
                      .when_done = WhenDone::Close,
                      .terminal_keys = TerminalKeys::Quit,
                      .fullscreen = true}},
        SettingsCase{"run_with_the_trace_on_standard_output",
                     {"--trace", "-"},
                     DisplayUse::Run,
                     {.terminal_keys = TerminalKeys::Quit}},
        SettingsCase{"run_on_the_terminal",
                     {"--display", "terminal", "--speed", "200"},
                     DisplayUse::Run,
                     {.kind = DisplayKind::Terminal,
                      .steps_per_second = 200,
                      .terminal_keys = TerminalKeys::Quit}},
        // A screensaver covers its screen and keeps every final screen.
        SettingsCase{
            "screensaver_by_default",
            {"--screensaver"},
            DisplayUse::Screensaver,
            {.kind = DisplayKind::Window, .terminal_keys = TerminalKeys::Any, .fullscreen = true}},
        SettingsCase{"screensaver_on_the_terminal",
                     {"--screensaver", "--display", "terminal", "--phosphor", "green"},
                     DisplayUse::Screensaver,
                     {.kind = DisplayKind::Terminal,
                      .phosphor = Phosphor::Green,
                      .terminal_keys = TerminalKeys::Any,
                      .fullscreen = true}}),
    [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace linetrail::host
