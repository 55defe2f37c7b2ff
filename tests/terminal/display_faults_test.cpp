// The displays under faults a person can cause: signals at random moments of a paced
// terminal run that is also recording, a terminal resized many times a second, a
// pane of one cell, odd TERM values, and no X server for a window. Nothing may crash,
// print garbage or leave a file behind, and the terminal must come back usable.
#include <gtest/gtest.h>
#include <sys/types.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "child_process.h"
#include "scratch_folder.h"
#include "text.h"
#include "tmux_pane.h"

namespace linetrail::terminal::testing {
namespace {

using linetrail::testing::Command;
using linetrail::testing::Outcome;
using linetrail::testing::read_file;
using linetrail::testing::ScratchFolder;
using linetrail::testing::shell_quoted;

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using linetrail::testing::TmuxPane;

const std::string HOST = LINETRAIL_HOST_EXE;

const std::string EARLIER = "an earlier recording\n";
constexpr std::size_t TRACE_LINES = 8970;  // 150 passes of the trail, every call

std::string joined(const std::set<std::string>& names) {
    std::string text;
    for (const auto& name : names) {
        text.append(text.empty() ? "" : ", ").append(name);
    }
    return text;
}

// What is left of a line without its Braille cells and spaces. A terminal reflowing
// its lines on a resize may put a prompt and picture cells on one line.
std::string leftover(const std::string& line) {
    std::string rest;
    for (std::size_t i = 0; i < line.size();) {
        if (line[i] == ' ') {
            ++i;
        } else if (i + 2 < line.size() && static_cast<unsigned char>(line[i]) == 0xE2 &&
                   static_cast<unsigned char>(line[i + 1]) >= 0xA0 &&
                   static_cast<unsigned char>(line[i + 1]) <= 0xA3) {
            i += 3;
        } else {
            rest.push_back(line[i++]);
        }
    }
    return rest;
}

// `text` without the recording's progress bars for `recording` ("writing 'PATH'
// [###...] NN%", blanks taken out) and the pieces of them a resize can leave: a bar
// drawn across two rows of a narrow pane is erased only on its last row, and
// reflowing splits it anywhere. Taken out: pieces of its head of three characters or
// more, or of any length right before a bracket, then runs of the bar's own characters ("[#.]%" and
// digits) holding a '#', '.' or '%'.
std::string without_progress_bars(const std::string& text, const std::string& recording) {
    const std::string head = "writing'" + recording + "'";
    std::string kept;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t longest = 0;
        while (at + longest < text.size() &&
               head.find(text.substr(at, longest + 1)) != std::string::npos) {
            ++longest;
        }
        const bool before_bar = at + longest < text.size() && text[at + longest] == '[';
        if (longest >= 3 || (longest > 0 && before_bar)) {
            at += longest;
        } else {
            kept.push_back(text[at++]);
        }
    }
    static const std::regex BAR(R"([\[#.\]%0-9]*[#.%][\[#.\]%0-9]*)");
    return std::regex_replace(kept, BAR, "");
}

// What the lines hold beyond the picture, blanks, the shell's prompts ("STATUS=N$"),
// the shell's own report of a job ended by a signal and the progress bar of
// `recording`: an escape sequence's remains, stray text. A prompt or a bar printed
// while the pane had another width wraps at any character when the pane is resized,
// so what is left of the lines is joined first; then bars and their pieces, and
// pieces of prompts in whatever shape the resizes left them (only the prompt's own
// characters), are taken out.
std::string garbage_in(const std::vector<std::string>& lines, const std::string& recording) {
    std::string rest;
    for (const std::string& line : lines) {
        const std::string left = leftover(line);
        if (left == "Terminated" || left == "Hangup") {
            continue;
        }
        rest += left;
    }
    static const std::regex PROMPT_PIECES("[STAU=$0-9]");
    return std::regex_replace(without_progress_bars(rest, recording), PROMPT_PIECES, "");
}

// The row of the prompt the shell shows once the run is over, or -1.
int prompt_row(const std::vector<std::string>& lines, int status) {
    const std::string prompt = "STATUS=" + std::to_string(status) + "$";
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i] == prompt) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// The prompt's line carries no attribute left set, and the cursor is shown.
void expect_terminal_restored(TmuxPane& pane, int row, const std::string& label) {
    // From the prompt on: a reflowed line may hold picture cells before it.
    std::string line = pane.lines(true).at(static_cast<std::size_t>(row));
    line.erase(0, std::min(line.find("STATUS="), line.size()));
    for (const std::string reset : {"\x1b[39m", "\x1b[49m", "\x1b[0m", "\x1b[m"}) {
        for (auto at = line.find(reset); at != std::string::npos; at = line.find(reset)) {
            line.erase(at, reset.size());
        }
    }
    EXPECT_EQ(line.find('\x1b'), std::string::npos) << label << ": attributes left set: " << line;
    EXPECT_TRUE(pane.cursor().visible) << label << ": the cursor is still hidden";
}

std::string shown(TmuxPane& pane) {
    std::string text;
    for (const auto& line : pane.lines()) {
        text.append(line).append("\n");
    }
    return text;
}

bool wait_for_file(const std::string& path, std::chrono::seconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < end) {
        if (fs::exists(path) && !read_file(path).empty() && read_file(path).back() == '\n') {
            return true;
        }
        std::this_thread::sleep_for(20ms);
    }
    return false;
}

std::size_t line_count(const std::string& text) {
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

TEST(DisplayFaults, SignalsAtRandomMomentsRestoreTheTerminalAndLeaveNoRecording) {
    constexpr std::array<int, 3> SIGNALS{SIGINT, SIGTERM, SIGHUP};
    constexpr int ROUNDS = 12;
    constexpr unsigned SEED = 20261222;
    std::mt19937 random(SEED);
    std::uniform_int_distribution<int> moment_ms(0, 2500);
    for (int round = 0; round < ROUNDS; ++round) {
        const int signal_number = SIGNALS[static_cast<std::size_t>(round) % SIGNALS.size()];
        const int moment = moment_ms(random);
        const std::string label =
            "round " + std::to_string(round) + " (seed " + std::to_string(SEED) + "): signal " +
            std::to_string(signal_number) + " after " + std::to_string(moment) + " ms";
        const ScratchFolder scratch;
        { std::ofstream(scratch / "run.gif") << EARLIER; }
        TmuxPane pane(80, 24);
        // The shell replaces itself with the host, so the pid it writes is the host's.
        pane.type_line("clear; sh -c " +
                       shell_quoted("echo $$ > " + shell_quoted(scratch / "pid") + "; exec " +
                                    HOST + " --display terminal --clock 5 --speed 200 --record " +
                                    shell_quoted(scratch / "run.gif") + " --trace " +
                                    shell_quoted(scratch / "t.txt")));
        ASSERT_TRUE(wait_for_file(scratch / "pid", 20s)) << label << ": the run did not start";
        const pid_t pid = std::stoi(read_file(scratch / "pid"));
        std::this_thread::sleep_for(std::chrono::milliseconds(moment));
        ASSERT_EQ(::kill(pid, signal_number), 0) << label << ": the run ended before the signal";

        const int status = 128 + signal_number;
        ASSERT_TRUE(pane.wait_until(
            [status](const auto& lines) { return prompt_row(lines, status) >= 0; }, 30s))
            << label << ": no prompt with status " << status << "; the pane shows:\n"
            << shown(pane);
        const auto lines = pane.lines();
        EXPECT_EQ(garbage_in(lines, scratch / "run.gif"), "") << label;
        expect_terminal_restored(pane, prompt_row(lines, status), label);
        EXPECT_EQ(joined(scratch.names()), "pid, run.gif")
            << label << ": a file of the unfinished run was left";
        EXPECT_EQ(read_file(scratch / "run.gif"), EARLIER)
            << label << ": the earlier recording was changed";
    }
}

TEST(DisplayFaults, ResizedManyTimesASecondTheRunCompletes) {
    const ScratchFolder scratch;
    TmuxPane pane(100, 30);
    // Paced, the run lasts at least 11 s however fast the machine is; the resizes come
    // as fast as tmux takes them, and what is judged is how many came during the run.
    pane.type_line("clear; " + HOST + " --display terminal --clock 5 --speed 200 --record " +
                   shell_quoted(scratch / "run.gif") + " --trace " +
                   shell_quoted(scratch / "t.txt") + "; echo $? > " +
                   shell_quoted(scratch / "status"));
    std::mt19937 random(7);
    std::uniform_int_distribution<int> columns(1, 140);
    std::uniform_int_distribution<int> rows(1, 45);
    int resizes = 0;
    // The deadline only catches a run that hangs.
    const auto started = std::chrono::steady_clock::now();
    while (!fs::exists(scratch / "status") && std::chrono::steady_clock::now() - started < 240s) {
        // Every fourth size is a single cell.
        if (resizes % 4 == 3) {
            pane.resize(1, 1);
        } else {
            pane.resize(columns(random), rows(random));
        }
        ++resizes;
        std::this_thread::sleep_for(20ms);
    }
    ASSERT_TRUE(wait_for_file(scratch / "status", 60s)) << "the run did not end";
    EXPECT_EQ(read_file(scratch / "status"), "0\n");
    EXPECT_GE(resizes, 20) << "too few resizes during the run to test it";
    EXPECT_EQ(line_count(read_file(scratch / "t.txt")), TRACE_LINES) << "an incomplete trace";
    EXPECT_TRUE(read_file(scratch / "run.gif").starts_with("GIF89a"));

    // The shell's prompt was drawn at whatever size the pane had last; a fresh one,
    // once the shell has seen the final size, shows whether the terminal works.
    pane.resize(100, 30);
    std::this_thread::sleep_for(500ms);
    pane.send_key("Enter");
    const auto last_prompt = [](const std::vector<std::string>& lines) {
        int row = -1;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            if (lines[i].find("STATUS=0") != std::string::npos) {
                row = static_cast<int>(i);
            }
        }
        return row;
    };
    ASSERT_TRUE(pane.wait_until([&](const auto& lines) { return last_prompt(lines) >= 0; }, 60s))
        << "the pane shows:\n"
        << shown(pane);
    EXPECT_EQ(garbage_in(pane.lines(), scratch / "run.gif"), "");
    // Cleared, the pane shows the prompt alone, in whatever attributes are still set.
    pane.type_line("clear");
    ASSERT_TRUE(pane.wait_until([](const auto& lines) { return prompt_row(lines, 0) == 0; }, 60s))
        << "the pane shows:\n"
        << shown(pane);
    expect_terminal_restored(pane, 0, "after the resizes");
}

struct OddTerminal {
    const char* name;
    int columns;
    int rows;
    const char* environment;  // put before the command
};

void PrintTo(const OddTerminal& terminal, std::ostream* out) {
    *out << terminal.name;
}

class OddTerminalRun : public ::testing::TestWithParam<OddTerminal> {};

TEST_P(OddTerminalRun, CompletesWithoutCrashOrGarbage) {
    const OddTerminal& terminal = GetParam();
    const ScratchFolder scratch;
    // The command is typed in a pane that can show it, then the pane is made the odd
    // size before it runs.
    TmuxPane pane(60, 20);
    pane.resize(terminal.columns, terminal.rows);
    pane.type_line("clear; " + std::string(terminal.environment) + " " + HOST +
                   " --display terminal --clock 5 --speed 2000 --record " +
                   shell_quoted(scratch / "run.gif") + " --trace " +
                   shell_quoted(scratch / "t.txt") + "; echo $? > " +
                   shell_quoted(scratch / "status"));
    ASSERT_TRUE(wait_for_file(scratch / "status", 60s)) << "the run did not end";
    EXPECT_EQ(read_file(scratch / "status"), "0\n");
    EXPECT_EQ(line_count(read_file(scratch / "t.txt")), TRACE_LINES) << "an incomplete trace";
    EXPECT_TRUE(read_file(scratch / "run.gif").starts_with("GIF89a"));
    if (terminal.columns > 1) {
        ASSERT_TRUE(
            pane.wait_until([](const auto& lines) { return prompt_row(lines, 0) >= 0; }, 10s));
        const auto lines = pane.lines();
        EXPECT_EQ(garbage_in(lines, scratch / "run.gif"), "");
        expect_terminal_restored(pane, prompt_row(lines, 0), terminal.name);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Terminals, OddTerminalRun,
    ::testing::Values(OddTerminal{"one_cell", 1, 1, ""},
                      OddTerminal{"one_cell_dumb", 1, 1, "TERM=dumb"},
                      OddTerminal{"one_cell_no_term", 1, 1, "env -u TERM"},
                      OddTerminal{"one_column", 1, 20, ""}, OddTerminal{"one_row", 60, 1, ""},
                      OddTerminal{"unknown_term", 60, 20, "TERM=no-such-terminal"},
                      OddTerminal{"term_empty", 60, 20, "TERM="},
                      OddTerminal{"dumb", 60, 20, "TERM=dumb"},
                      OddTerminal{"no_term", 60, 20, "env -u TERM"}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(DisplayFaults, NoXServerForAWindowFailsBeforeAnyOutputIsWritten) {
    const ScratchFolder scratch;
    Command command({HOST, "--display", "window", "--clock", "5", "--trace", scratch / "t.txt",
                     "--snapshot", scratch / "s.png", "--record", scratch / "run.gif"});
    command.unset_environment = {"DISPLAY", "WAYLAND_DISPLAY"};
    const Outcome outcome = linetrail::testing::run(command, 30s);
    EXPECT_EQ(outcome.status, 1);
    const std::string& error = outcome.err;
    EXPECT_TRUE(error.starts_with("linetrail-host: --display window: ")) << error;
    EXPECT_EQ(error.find('\n'), error.size() - 1) << "not one line: " << error;
    EXPECT_EQ(joined(scratch.names()), "") << "files written by a run that never started";
}

}  // namespace
}  // namespace linetrail::terminal::testing
