#include "recording/progress_bar.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <array>
#include <string>
#include <vector>

namespace linetrail::recording {
namespace {

using namespace std::chrono_literals;

constexpr std::string_view ERASE_LINE = "\r\033[K";

// A pseudo-terminal of a given width: the bar writes to one end, the test reads the
// other.
class Terminal {
  public:
    explicit Terminal(unsigned short columns) {
        winsize size{};
        size.ws_col = columns;
        size.ws_row = 24;
        if (::openpty(&controller_, &device_, nullptr, nullptr, &size) != 0) {
            ADD_FAILURE() << "no pseudo-terminal";
        }
    }
    ~Terminal() {
        ::close(controller_);
        ::close(device_);
    }
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;
    Terminal(Terminal&&) = delete;
    Terminal& operator=(Terminal&&) = delete;

    [[nodiscard]] int device() const { return device_; }

    [[nodiscard]] std::string output() const {
        std::string text;
        std::array<char, 4096> buffer{};
        pollfd ready{controller_, POLLIN, 0};
        while (::poll(&ready, 1, 100) > 0 && (ready.revents & POLLIN) != 0) {
            const ssize_t count = ::read(controller_, buffer.data(), buffer.size());
            if (count <= 0) {
                break;
            }
            text.append(buffer.data(), static_cast<std::size_t>(count));
        }
        return text;
    }

  private:
    int controller_ = -1;
    int device_ = -1;
};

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
    const Terminal terminal(60);
    {
        ProgressBar bar(terminal.device(), "writing 'run.gif'", 0ms);
        bar.update(1, 4);
        bar.update(4, 4);
    }
    const std::string output = terminal.output();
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
    const Terminal terminal(12);
    {
        ProgressBar bar(terminal.device(), "writing 'run.gif'", 0ms);
        bar.update(1, 2);
    }
    const auto lines = drawn_lines(terminal.output());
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

    const Terminal terminal(80);
    {
        ProgressBar bar(terminal.device(), "writing", 1h);
        bar.update(2, 2);
    }
    EXPECT_EQ(terminal.output(), "");
}

}  // namespace
}  // namespace linetrail::recording
