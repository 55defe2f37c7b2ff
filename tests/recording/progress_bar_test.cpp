#include "recording/progress_bar.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <string>
#include <vector>

#include "pseudo_terminal.h"

namespace linetrail::recording {
namespace {

using namespace std::chrono_literals;

constexpr std::string_view ERASE_LINE = "\r\033[K";

using linetrail::testing::PseudoTerminal;

// The lines the bar drew, split at each return-and-erase.
std::vector<std::string> drawn_lines(const std::string& output) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while ((start = output.find(ERASE_LINE, start)) != std::string::npos) {
        start += ERASE_LINE.size();
        const std::size_t end = output.find(ERASE_LINE, start);
        lines.push_back(output.substr(start, end - start));
    }
    return lines;
}

TEST(ProgressBar, DrawsInPlaceWithinTheTerminalWidthAndErasesItself) {
    PseudoTerminal terminal({60, 24});
    {
        ProgressBar bar(terminal.terminal(), "writing 'run.gif'", 0ms);
        bar.update(1, 4);
        bar.update(4, 4);
    }
    const std::string output = terminal.take_received();
    EXPECT_EQ(output.find('\n'), std::string::npos) << "the bar scrolled: " << output;
    ASSERT_TRUE(output.ends_with(ERASE_LINE)) << "not erased at the end: " << output;
    const auto lines = drawn_lines(output);
    ASSERT_EQ(lines.size(), 3U) << output;  // 25 %, 100 %, erased
    // 60 columns, one kept free: the 17 of the label, " [", 34 marks, "] " and 4 for
    // the percentage.
    EXPECT_EQ(lines[0], "writing 'run.gif' [########..........................]  25%");
    EXPECT_EQ(lines[1], "writing 'run.gif' [##################################] 100%");
    EXPECT_EQ(lines[1].size(), 59U);
    EXPECT_EQ(lines[2], "");
}

TEST(ProgressBar, ShowsOnlyThePercentageWhereTheBarDoesNotFit) {
    PseudoTerminal terminal({12, 24});
    {
        ProgressBar bar(terminal.terminal(), "writing 'run.gif'", 0ms);
        bar.update(1, 2);
    }
    const auto lines = drawn_lines(terminal.take_received());
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], " 50%");
}

TEST(ProgressBar, ShowsNothingOnANonTerminalOrForWorkOverInAMoment) {
    std::array<int, 2> pipe_ends{};
    ASSERT_EQ(::pipe(pipe_ends.data()), 0);
    {
        ProgressBar bar(pipe_ends[1], "writing", 0ms);
        bar.update(1, 2);
        bar.update(2, 2);
    }
    ::close(pipe_ends[1]);
    std::array<char, 16> buffer{};
    EXPECT_EQ(::read(pipe_ends[0], buffer.data(), buffer.size()), 0) << "wrote to a pipe";
    ::close(pipe_ends[0]);

    PseudoTerminal terminal({80, 24});
    {
        ProgressBar bar(terminal.terminal(), "writing", 1h);
        bar.update(2, 2);
    }
    EXPECT_EQ(terminal.take_received(), "");
}

}  // namespace
}  // namespace linetrail::recording
