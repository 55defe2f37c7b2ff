// The terminal display tried as a person would: in a real terminal (a tmux pane),
// captured and compared with the screen the program leaves.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <ostream>
#include <sstream>

#include "child_process.h"
#include "demo_run.h"
#include "machine_needs.h"
#include "pseudo_terminal.h"
#include "terminal/cell_fit.h"
#include "terminal/lit_map.h"
#include "text.h"
#include "tmux_pane.h"

namespace linetrail::terminal::testing {
namespace {

using namespace std::chrono_literals;
using linetrail::testing::TmuxPane;

const std::string HOST = LINETRAIL_HOST_EXE;
const std::string DEMO = LINETRAIL_EXE;
constexpr std::uint64_t CLOCK = 5;
constexpr double CELL_ASPECT = 0.5;  // tmux reports no pixel sizes: cells taken as 1:2

// The Braille picture at the top of a pane: 2 x 4 dots a cell.
struct PanePicture {
    int columns = 0;
    int rows = 0;
    int widest = 0;  // cells in the longest line
    int lit_dots = 0;
    std::vector<std::uint8_t> dots;  // (2 * columns) x (4 * rows)
    [[nodiscard]] bool dot(int x, int y) const {
        return dots[static_cast<std::size_t>(y * columns * 2 + x)] != 0;
    }
};

// The dot patterns of a line made only of Braille cells and blank cells (spaces),
// otherwise nothing.
std::optional<std::vector<int>> braille_cells(const std::string& line) {
    std::vector<int> cells;
    for (std::size_t i = 0; i < line.size();) {
        if (line[i] == ' ') {
            cells.push_back(0);
            ++i;
            continue;
        }
        const auto b0 = static_cast<unsigned char>(line[i]);
        if (i + 2 >= line.size() || b0 != 0xE2) {
            return std::nullopt;
        }
        const auto b1 = static_cast<unsigned char>(line[i + 1]);
        const auto b2 = static_cast<unsigned char>(line[i + 2]);
        if (b1 < 0xA0 || b1 > 0xA3) {
            return std::nullopt;
        }
        cells.push_back(((b1 & 0x03) << 6) | (b2 & 0x3F));
        i += 3;
    }
    if (cells.empty()) {
        return std::nullopt;
    }
    return cells;
}

// The picture at the top of `lines`, `columns` cells wide, at most `expected_rows`
// high (the pane trims blank cells at the ends of lines, and blank lines are empty).
PanePicture picture_of_size(const std::vector<std::string>& lines, int columns, int expected_rows) {
    // Dot bits of a Braille cell, by (row, column) inside the cell.
    constexpr int BITS[4][2] = {{0x01, 0x08}, {0x02, 0x10}, {0x04, 0x20}, {0x40, 0x80}};
    std::vector<std::vector<int>> rows;
    for (const auto& line : lines) {
        auto cells = line.empty() ? std::vector<int>{} : braille_cells(line);
        if (!cells || static_cast<int>(rows.size()) == expected_rows) {
            break;
        }
        rows.push_back(std::move(*cells));
    }
    PanePicture picture;
    picture.rows = static_cast<int>(rows.size());
    picture.columns = columns;
    for (const auto& row : rows) {
        picture.widest = std::max(picture.widest, static_cast<int>(row.size()));
    }
    picture.dots.assign(static_cast<std::size_t>(columns * 2 * picture.rows * 4), 0);
    for (int r = 0; r < picture.rows; ++r) {
        const auto& row = rows[static_cast<std::size_t>(r)];
        for (int c = 0; c < std::min(columns, static_cast<int>(row.size())); ++c) {
            for (int dy = 0; dy < 4; ++dy) {
                for (int dx = 0; dx < 2; ++dx) {
                    if ((row[static_cast<std::size_t>(c)] & BITS[dy][dx]) != 0) {
                        picture.dots[static_cast<std::size_t>((r * 4 + dy) * columns * 2 + c * 2 +
                                                              dx)] = 1;
                        ++picture.lit_dots;
                    }
                }
            }
        }
    }
    return picture;
}

// The largest 4:3 picture (at 1:2 cells) that leaves a row for the prompt.
CellGrid fitted(int pane_columns, int pane_rows) {
    return fit_picture({pane_columns, pane_rows - 1}, CELL_ASPECT, monitor::Aspect::Monitor);
}

PanePicture picture_in(const std::vector<std::string>& lines, int pane_columns, int pane_rows) {
    const CellGrid grid = fitted(pane_columns, pane_rows);
    return picture_of_size(lines, grid.columns, grid.rows);
}

// Empty when every dot shows whether the screen has a lit pixel under it; otherwise
// the first dot that does not, and how many differ.
std::string dot_differences(const graphics::Framebuffer& screen, const PanePicture& picture) {
    LitMap expected;
    LitResampler().resample(screen, {picture.columns * 2, picture.rows * 4}, expected);
    int differing = 0;
    std::ostringstream first;
    for (int y = 0; y < expected.height; ++y) {
        for (int x = 0; x < expected.width; ++x) {
            if (expected.lit(x, y) != picture.dot(x, y)) {
                if (differing++ == 0) {
                    first << "dot " << x << "," << y << " (cell " << x / 2 << "," << y / 4
                          << ") is " << (picture.dot(x, y) ? "lit" : "dark") << ", expected "
                          << (expected.lit(x, y) ? "lit" : "dark");
                }
            }
        }
    }
    if (differing == 0) {
        return {};
    }
    return std::to_string(differing) + " of " + std::to_string(expected.width * expected.height) +
           " dots differ; first: " + first.str();
}

// The picture is as large as the pane allows, in proportion.
void expect_fitted(const PanePicture& picture, int pane_columns, int pane_rows) {
    const CellGrid expected = fitted(pane_columns, pane_rows);
    EXPECT_EQ(picture.rows, expected.rows)
        << "picture rows in a " << pane_columns << "x" << pane_rows << " pane";
    EXPECT_LE(picture.widest, expected.columns) << "picture wider than its fit";
    EXPECT_NEAR(expected.columns * CELL_ASPECT / expected.rows, 4.0 / 3.0,
                0.5 * CELL_ASPECT / expected.rows + 0.01)
        << "the picture is out of proportion";
}

std::string host_command(const std::string& options) {
    return HOST + " --display terminal --clock " + std::to_string(CLOCK) + " " + options;
}

// The run has ended when the prompt is back on the line below the picture.
bool wait_for_prompt(TmuxPane& pane, int row, std::chrono::seconds timeout) {
    return pane.wait_until(
        [row](const auto& lines) {
            return static_cast<int>(lines.size()) > row &&
                   lines[static_cast<std::size_t>(row)].starts_with("STATUS=");
        },
        timeout);
}

// After the run: the status and the prompt right below the picture, free of
// attributes, and the cursor shown at the prompt.
void expect_restored(TmuxPane& pane, const PanePicture& picture, int status) {
    const auto lines = pane.lines();
    ASSERT_GT(lines.size(), static_cast<std::size_t>(picture.rows));
    EXPECT_EQ(lines[static_cast<std::size_t>(picture.rows)],
              "STATUS=" + std::to_string(status) + "$")
        << "the line below the picture";
    // The pane writes attribute changes as sequences; back to the defaults is fine.
    std::string status_line = pane.lines(true)[static_cast<std::size_t>(picture.rows)];
    for (const std::string reset : {"\x1b[39m", "\x1b[49m", "\x1b[0m", "\x1b[m"}) {
        for (auto at = status_line.find(reset); at != std::string::npos;
             at = status_line.find(reset)) {
            status_line.erase(at, reset.size());
        }
    }
    EXPECT_EQ(status_line.find('\x1b'), std::string::npos)
        << "attributes left set: " << status_line;
    const auto cursor = pane.cursor();
    EXPECT_TRUE(cursor.visible) << "the cursor is still hidden";
    EXPECT_EQ(cursor.y, picture.rows);
}

TEST(TerminalDisplay, LeavesTheFinalScreenWithThePromptBelow) {
    TmuxPane pane(100, 30);
    pane.type_line(host_command("--speed 20000"));
    ASSERT_TRUE(wait_for_prompt(pane, fitted(100, 30).rows, 60s)) << "the run did not end";
    const PanePicture picture = picture_in(pane.lines(), 100, 30);
    expect_fitted(picture, 100, 30);
    EXPECT_EQ(dot_differences(linetrail::testing::run_demo(CLOCK).screen, picture), "");
    expect_restored(pane, picture, 0);
}

TEST(TerminalDisplay, ResizingMidRunRefitsThePicture) {
    TmuxPane pane(100, 30);
    pane.type_line(host_command("--speed 500"));
    ASSERT_TRUE(pane.wait_until(
        [](const auto& lines) { return picture_in(lines, 100, 30).lit_dots > 0; }, 20s));
    pane.resize(61, 20);
    ASSERT_TRUE(wait_for_prompt(pane, fitted(61, 20).rows, 60s)) << "the run did not end";
    const PanePicture picture = picture_in(pane.lines(), 61, 20);
    expect_fitted(picture, 61, 20);
    EXPECT_EQ(dot_differences(linetrail::testing::run_demo(CLOCK).screen, picture), "");
    expect_restored(pane, picture, 0);
}

// Every signal that ends a process by default and that linetrail-host leaves at its
// default; SIGPIPE and SIGXFSZ it ignores, so that a write to a reader that has gone
// or past the file-size limit is an error it reports (tests/host).
struct SignalCase {
    const char* name;
    int signal_number;
    const char* key;  // typed in the pane (tmux's name); empty: kill from the same shell
};

// gtest shows a case by its name, instead of a dump of its bytes.
void PrintTo(const SignalCase& c, std::ostream* out) {
    *out << c.name;
}

class TerminalSignal : public ::testing::TestWithParam<SignalCase> {};

TEST_P(TerminalSignal, RestoresTheTerminalAndEndsWithTheSignalsStatus) {
    const SignalCase& c = GetParam();
    TmuxPane pane(100, 30);
    const bool from_keyboard = *c.key != '\0';
    if (from_keyboard) {
        pane.type_line("ulimit -c 0; " + host_command("--speed 50"));
        ASSERT_TRUE(pane.wait_until(
            [](const auto& lines) { return picture_in(lines, 100, 30).lit_dots > 0; }, 20s));
        pane.send_key(c.key);
    } else {
        // Without job control the shell starts a background job ignoring SIGINT and
        // SIGQUIT, and the display leaves them ignored: those come from the keyboard.
        pane.type_line("set +m; ulimit -c 0; " + host_command("--speed 50") + " & sleep 1; kill -" +
                       std::to_string(c.signal_number) + " $!; wait $!");
    }
    ASSERT_TRUE(wait_for_prompt(pane, fitted(100, 30).rows, 30s)) << "the run did not end";
    auto lines = pane.lines();
    if (from_keyboard) {
        // The shell writes a line (empty, or "Quit") where the cursor was, below the
        // picture, scrolling it up by one; a terminal that echoes would add ^C.
        for (auto& line : lines) {
            if (line.ends_with("^C")) {
                line.resize(line.size() - 2);
            }
        }
        lines.erase(lines.begin() + fitted(100, 30).rows - 1);
        lines.insert(lines.begin(), std::string{});
    }
    const PanePicture picture = picture_in(lines, 100, 30);
    EXPECT_EQ(picture.rows, 29) << "the picture was not left in place";
    EXPECT_GT(picture.lit_dots, 0);
    expect_restored(pane, picture, 128 + c.signal_number);
}

INSTANTIATE_TEST_SUITE_P(
    Signals, TerminalSignal,
    ::testing::Values(SignalCase{"ctrl_c", SIGINT, "C-c"},
                      SignalCase{"ctrl_backslash", SIGQUIT, "C-\\"},
                      SignalCase{"sigterm", SIGTERM, ""}, SignalCase{"sighup", SIGHUP, ""},
                      SignalCase{"sigusr1", SIGUSR1, ""}, SignalCase{"sigusr2", SIGUSR2, ""},
                      SignalCase{"sigalrm", SIGALRM, ""}, SignalCase{"sigvtalrm", SIGVTALRM, ""},
                      SignalCase{"sigprof", SIGPROF, ""}, SignalCase{"sigxcpu", SIGXCPU, ""}),
    [](const auto& test) { return std::string(test.param.name); });

// Ctrl-Z gives the terminal back (cursor shown, echo on) and stops the run, leaving
// the picture as it was; after fg the picture is drawn afresh below all the shell
// wrote meanwhile, and the run ends as any other. Judged on the pane's whole
// transcript, history included: the command, the stopped picture, every line of the
// shell's in order, the final picture right below them, the prompt.
TEST(TerminalDisplay, CtrlZGivesTheTerminalBackAndFgDrawsThePictureAfreshBelow) {
    constexpr int COLUMNS = 64;  // a picture of 24 rows: room below it for the shell's lines
    constexpr int ROWS = 30;
    const CellGrid grid = fitted(COLUMNS, ROWS);
    TmuxPane pane(COLUMNS, ROWS);
    const std::string command = host_command("--speed 250");
    pane.type_line(command);
    // The picture starts below the command's line: some line holds a lit Braille cell.
    ASSERT_TRUE(pane.wait_until(
        [](const auto& lines) {
            return std::ranges::any_of(lines, [](const std::string& line) {
                const auto cells = braille_cells(line);
                return cells && std::ranges::any_of(*cells, [](int cell) { return cell != 0; });
            });
        },
        20s))
        << "the run did not start drawing";
    pane.send_key("C-z");
    ASSERT_TRUE(pane.wait_for("Stopped", 10s)) << "the run did not stop";
    ASSERT_TRUE(pane.wait_until([&pane](const auto&) { return pane.cursor().visible; }, 5s))
        << "the cursor is hidden at the shell's prompt";
    pane.type_line("echo echoed-$((6*7))");
    ASSERT_TRUE(pane.wait_for("echo echoed-$((6*7))", 5s)) << "typing is not echoed";
    ASSERT_TRUE(pane.wait_for("echoed-42", 5s));
    pane.type_line("fg");
    ASSERT_TRUE(pane.wait_until(
        [](const auto& lines) { return std::ranges::find(lines, "STATUS=0$") != lines.end(); },
        60s))
        << "the run did not end";

    std::vector<std::string> lines = pane.transcript();
    for (auto& line : lines) {
        line.erase(line.find_last_not_of(' ') + 1);  // a joined line keeps its blanks
    }
    const auto line_at = [&lines](const std::string& line, std::size_t from) {
        return static_cast<std::size_t>(
            std::find(lines.begin() + static_cast<std::ptrdiff_t>(from), lines.end(), line) -
            lines.begin());
    };
    const std::size_t started = line_at("STATUS=0$ " + command, 0);
    ASSERT_LT(started, lines.size()) << "the command line is gone";
    // The picture as it was when stopped, right below the command.
    const std::vector<std::string> after_command(
        lines.begin() + static_cast<std::ptrdiff_t>(started + 1), lines.end());
    const PanePicture stopped = picture_of_size(after_command, grid.columns, grid.rows);
    EXPECT_EQ(stopped.rows, grid.rows) << "the stopped picture is not whole";
    EXPECT_GT(stopped.lit_dots, 0);
    // Then what the shell wrote, each line once, in order, nothing written over it.
    std::size_t at = started + 1 + static_cast<std::size_t>(stopped.rows);
    ASSERT_LT(at, lines.size());
    if (lines[at].empty()) {
        ++at;  // the line bash starts the job's status with
    }
    ASSERT_LT(at + 4, lines.size());
    EXPECT_TRUE(lines[at].starts_with("[1]+  Stopped")) << lines[at];
    EXPECT_EQ(lines[at + 1], "STATUS=148$ echo echoed-$((6*7))");
    EXPECT_EQ(lines[at + 2], "echoed-42");
    EXPECT_EQ(lines[at + 3], "STATUS=0$ fg");
    EXPECT_EQ(lines[at + 4], command.substr(0, command.find_last_not_of(' ') + 1))
        << "fg's echo of the command";
    // The picture drawn afresh right below, as the run ends, and the prompt below it.
    const std::vector<std::string> after_fg(lines.begin() + static_cast<std::ptrdiff_t>(at + 5),
                                            lines.end());
    const PanePicture picture = picture_of_size(after_fg, grid.columns, grid.rows);
    expect_fitted(picture, COLUMNS, ROWS);
    EXPECT_EQ(dot_differences(linetrail::testing::run_demo(CLOCK).screen, picture), "")
        << "the final picture is not the final screen";
    ASSERT_EQ(after_fg.size(), static_cast<std::size_t>(picture.rows + 1))
        << "lines between the picture and the prompt";
    EXPECT_EQ(after_fg.back(), "STATUS=0$");
    const auto cursor = pane.cursor();
    EXPECT_TRUE(cursor.visible) << "the cursor is still hidden";
    EXPECT_EQ(pane.lines().at(static_cast<std::size_t>(cursor.y)), "STATUS=0$")
        << "the cursor is not at the prompt";
}

// In linetrail-host, q or Esc ends the run as closing the window does: status 3, and
// no file of the run is written.
TEST(TerminalDisplay, QOrEscEndsTheHostsRunAndWritesNothing) {
    for (const std::string key : {"q", "Escape"}) {
        TmuxPane pane(100, 30);
        const std::string trace = ::testing::TempDir() + "linetrail-keys-" + key + ".txt";
        std::remove(trace.c_str());
        pane.type_line(
            host_command("--speed 50 --trace " + linetrail::testing::shell_quoted(trace)));
        ASSERT_TRUE(pane.wait_until(
            [](const auto& lines) { return picture_in(lines, 100, 30).lit_dots > 0; }, 20s));
        pane.send_key(key);
        ASSERT_TRUE(wait_for_prompt(pane, fitted(100, 30).rows, 20s)) << key << " did not end it";
        const PanePicture picture = picture_in(pane.lines(), 100, 30);
        expect_restored(pane, picture, 3);
        EXPECT_FALSE(std::ifstream(trace).good()) << key << ": the trace was written";
    }
}

struct OddTerminalCase {
    const char* name;
    int columns;
    int rows;
    const char* environment;  // prefix for the command
};

// gtest shows a case by its name, instead of a dump of its bytes.
void PrintTo(const OddTerminalCase& c, std::ostream* out) {
    *out << c.name;
}

class OddTerminal : public ::testing::TestWithParam<OddTerminalCase> {};

// Every line the pane shows is the Braille picture, the status, or the prompt.
TEST_P(OddTerminal, NeitherCrashesNorPrintsGarbage) {
    const OddTerminalCase& c = GetParam();
    TmuxPane pane(c.columns, c.rows);
    pane.type_line("clear; " + std::string(c.environment) + " " + host_command("--speed max"));
    ASSERT_TRUE(wait_for_prompt(pane, fitted(c.columns, c.rows).rows, 60s))
        << "the run did not end";
    const auto lines = pane.lines();
    const PanePicture picture = picture_in(lines, c.columns, c.rows);
    expect_fitted(picture, c.columns, c.rows);
    EXPECT_EQ(dot_differences(linetrail::testing::run_demo(CLOCK).screen, picture), "");
    for (auto i = static_cast<std::size_t>(picture.rows); i < lines.size(); ++i) {
        const auto& line = lines[i];
        EXPECT_TRUE(line.empty() || line == "STATUS=0$") << "line " << i << ": " << line;
    }
}

INSTANTIATE_TEST_SUITE_P(Terminals, OddTerminal,
                         ::testing::Values(OddTerminalCase{"tiny_pane", 10, 3, ""},
                                           OddTerminalCase{"one_row_pane", 30, 2, ""},
                                           // Without cursor control only the final picture is
                                           // written, at the pane's size, as plain text.
                                           OddTerminalCase{"dumb", 100, 30, "TERM=dumb"},
                                           OddTerminalCase{"unset", 100, 30, "env -u TERM"}),
                         [](const auto& test) { return std::string(test.param.name); });

// Keys typed before the run go back to the shell where the system allows it; where it
// refuses (the terminal is not the program's controlling one, and the program may not
// reach another's), the run says how many were lost, on the terminal below the picture.
TEST(TerminalDisplay, KeysThatCannotBeHandedBackAreSaid) {
    std::vector<std::string> arguments{HOST, "--display", "terminal", "--clock",
                                       "5",  "--speed",   "max"};
    if (::geteuid() == 0) {
        // Root may put input into any terminal, unless it lacks CAP_SYS_ADMIN.
        if (const std::string missing =
                linetrail::testing::missing_from_machine({{"setpriv", "util-linux"}});
            !missing.empty()) {
            GTEST_FAIL() << missing;
        }
        arguments.insert(arguments.begin(), {"setpriv", "--bounding-set=-sys_admin", "--"});
    }
    linetrail::testing::PseudoTerminal pty({.columns = 80, .rows = 24});
    pty.type("echo next\n");  // typed ahead, as the run starts
    linetrail::testing::Command command(arguments);
    command.set_environment = {"TERM=xterm-256color", "LANG=C.UTF-8"};
    command.stdin_stream = linetrail::testing::Stream::to(pty.terminal());
    command.stdout_stream = linetrail::testing::Stream::to(pty.terminal());
    command.stderr_stream = linetrail::testing::Stream::to(pty.terminal());
    const linetrail::testing::Outcome outcome = linetrail::testing::run(command, 120s);
    EXPECT_EQ(outcome.status, 0) << linetrail::testing::describe(outcome);
    const std::string out = pty.close_and_take_all();
    const std::string said =
        "10 typed keys could not be given back to the shell: this system does not allow it "
        "(TIOCSTI)";
    const std::size_t at = out.find(said);
    ASSERT_NE(at, std::string::npos) << "not said; the run wrote:\n" << out;
    EXPECT_EQ(out.find_first_not_of("\r\n", at + said.size()), std::string::npos)
        << "the message is not the last line the run wrote";
}

TEST(TerminalDisplay, DumbTerminalGetsPlainTextOnly) {
    linetrail::testing::Command command(
        {HOST, "--display", "terminal", "--clock", std::to_string(CLOCK), "--speed", "max"});
    command.set_environment = {"TERM=dumb", "LANG=C.UTF-8"};
    const std::string out = linetrail::testing::run(command).out;
    EXPECT_EQ(out.find('\x1b'), std::string::npos) << "escape sequences for a dumb terminal";
    std::istringstream text(out);
    std::vector<std::string> lines;
    for (std::string line; std::getline(text, line);) {
        lines.push_back(line);
    }
    const PanePicture picture = picture_in(lines, 80, 24);
    EXPECT_EQ(static_cast<std::size_t>(picture.rows), lines.size())
        << "text that is not the picture";
    // Not a terminal: the usual 80 x 24 is assumed.
    expect_fitted(picture, 80, 24);
    EXPECT_EQ(dot_differences(linetrail::testing::run_demo(CLOCK).screen, picture), "");
}

// linetrail itself, at its defaults: paced (a run takes about 45 s), on the
// terminal because standard output is one.
TEST(TerminalDisplay, DemoAtItsDefaults) {
    TmuxPane pane(100, 30);
    const auto started = std::chrono::steady_clock::now();
    pane.type_line(DEMO);
    // Keys typed during the run are not echoed into the picture, and are still there
    // for the shell afterwards.
    ASSERT_TRUE(pane.wait_until(
        [](const auto& lines) { return picture_in(lines, 100, 30).lit_dots > 0; }, 20s));
    pane.type("typed-ahead");
    ASSERT_TRUE(wait_for_prompt(pane, fitted(100, 30).rows, 120s)) << "the run did not end";
    ASSERT_TRUE(pane.wait_for("typed-ahead", 5s));
    EXPECT_EQ(pane.lines()[static_cast<std::size_t>(fitted(100, 30).rows)],
              "STATUS=0$ typed-ahead");
    for (std::size_t i = 0; i < std::string("typed-ahead").size(); ++i) {
        pane.send_key("BSpace");  // the typed line, taken back
    }
    ASSERT_TRUE(pane.wait_until(
        [](const auto& lines) {
            return lines.size() > 29 &&
                   lines[static_cast<std::size_t>(fitted(100, 30).rows)] == "STATUS=0$";
        },
        5s));
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_GT(took, 30s) << "not paced for watching";
    const PanePicture picture = picture_in(pane.lines(), 100, 30);
    expect_fitted(picture, 100, 30);
    // The clock was the system's: the picture is one of the 37 possible final screens.
    std::optional<std::uint64_t> seed;
    for (std::uint64_t s = 0; s < 37 && !seed; ++s) {
        if (dot_differences(linetrail::testing::run_demo(s).screen, picture).empty()) {
            seed = s;
        }
    }
    EXPECT_TRUE(seed) << "the picture is none of the final screens";
    expect_restored(pane, picture, 0);
}

}  // namespace
}  // namespace linetrail::terminal::testing
