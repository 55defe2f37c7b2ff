#include <gtest/gtest.h>

#include <optional>
#include <vector>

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

}  // namespace
}  // namespace linetrail::host
