// The terminal display on a pseudo-terminal whose other end plays a terminal that
// answers the display's queries as a script says (or not at all, late, or with
// garbage): the mode it chooses, what it sends, and what it leaves in the input.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <future>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "demo_run.h"
#include "pseudo_terminal.h"
#include "terminal/terminal_display.h"
#include "terminal/terminal_input.h"
#include "terminal/terminal_query.h"
#include "text.h"

namespace linetrail::terminal {
namespace {

using namespace std::chrono_literals;

constexpr std::string_view DA1_QUERY = "\x1b[c";

// A pseudo-terminal of a given size (and cell size in pixels) that keeps all it is
// sent and, once the display has sent its queries, writes `answer` back after `delay`:
// whole, or cut at `split` into two writes `gap` apart, or (EVERY_BYTE) one byte a
// write, `gap` apart.
class FakeTerminal {
  public:
    static constexpr std::size_t EVERY_BYTE = 0;
    FakeTerminal(int columns, int rows, graphics::Size cell, std::string answer,
                 std::chrono::milliseconds delay, std::size_t split = std::string::npos,
                 std::chrono::microseconds gap = 0ms)
        : pty_({columns, rows, cell.width, cell.height}),
          answer_(std::move(answer)),
          delay_(delay) {
        // An answer without delay is waiting in the input before the display asks, so
        // that a busy machine cannot make it late.
        if (delay_.count() == 0 && !answer_.empty()) {
            pty_.type(answer_);
            answered_ = true;
            return;
        }
        responder_ = std::thread([this, split, gap] {
            if (answer_.empty() || !pty_.wait_for(DA1_QUERY, 10s)) {
                return;
            }
            std::unique_lock lock(mutex_);
            if (closing_changed_.wait_for(lock, delay_, [this] { return closing_; })) {
                return;
            }
            if (split == EVERY_BYTE) {
                for (const char c : answer_) {
                    pty_.type(std::string_view(&c, 1));
                    if (closing_changed_.wait_for(lock, gap, [this] { return closing_; })) {
                        return;
                    }
                }
                answered_ = true;
                return;
            }
            pty_.type(answer_.substr(0, split));
            if (split < answer_.size()) {
                if (closing_changed_.wait_for(lock, gap, [this] { return closing_; })) {
                    return;
                }
                pty_.type(answer_.substr(split));
            }
            answered_ = true;
        });
    }
    ~FakeTerminal() { (void)all_received(); }
    FakeTerminal(const FakeTerminal&) = delete;
    FakeTerminal& operator=(const FakeTerminal&) = delete;
    FakeTerminal(FakeTerminal&&) = delete;
    FakeTerminal& operator=(FakeTerminal&&) = delete;

    [[nodiscard]] int fd() const { return pty_.terminal(); }
    [[nodiscard]] bool answered() const { return answered_; }
    void wait_until_answered() {
        if (responder_.joinable()) {
            responder_.join();
        }
    }
    // Bytes waiting in the terminal's input for whatever reads it next.
    [[nodiscard]] std::string input_left() const { return pty_.input_left(); }
    // Everything sent, once the terminal side is closed.
    std::string all_received() {
        {
            const std::lock_guard lock(mutex_);
            closing_ = true;
            closing_changed_.notify_all();
        }
        // Closing the terminal end also ends the responder's wait for the queries.
        std::string received = pty_.close_and_take_all();
        wait_until_answered();
        return received;
    }

  private:
    linetrail::testing::PseudoTerminal pty_;
    std::string answer_;
    std::chrono::milliseconds delay_;
    std::thread responder_;
    std::mutex mutex_;
    std::condition_variable closing_changed_;
    bool closing_ = false;
    std::atomic<bool> answered_{false};
};

using linetrail::testing::occurrences;

bool all_ascii(const std::string& text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

struct Environment {
    explicit Environment(std::vector<std::string> entries) : storage(std::move(entries)) {
        for (auto& entry : storage) {
            pointers.push_back(entry.data());
        }
        pointers.push_back(nullptr);
    }
    std::vector<std::string> storage;
    std::vector<char*> pointers;
};

const std::string XTERM_VT340 =
    "\x1b[6;20;10t\x1b[4;580;1000t\x1bP>|XTerm(379)\x1b\\\x1b[?63;1;2;4;6;9;15;22c";
const std::string KITTY =
    "\x1b_Gi=31;OK\x1b\\\x1b[?2026;2$y\x1b[6;20;10t\x1bP>|kitty(0.26.5)\x1b\\\x1b[?62;c";

struct AnswerCase {
    const char* name;
    std::vector<std::string> environment;
    graphics::Size kernel_cell;  // 0 x 0: the kernel gives no pixel sizes
    std::string answer;          // empty: the terminal never answers
    TerminalMode mode;
    SymbolSet symbols;
    std::string sent;  // sent at least once
    std::string never_sent;
    std::string left_for_shell{};  // typed, by the parser's reading of the answer
};

// gtest shows a case by its name, instead of a dump of its bytes.
void PrintTo(const AnswerCase& c, std::ostream* out) {
    *out << c.name;
}

class TerminalAnswers : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(TerminalAnswers, DecideTheModeAndNothingIsLeftForTheShell) {
    const AnswerCase& c = GetParam();
    Environment environment(c.environment);
    FakeTerminal terminal(100, 30, c.kernel_cell, c.answer, 0ms);
    const auto screen = linetrail::testing::run_demo(5).screen;
    {
        TerminalDisplay display(terminal.fd(),
                                DisplaySettings{.phosphor = monitor::Phosphor::Green},
                                environment.pointers.data());
        EXPECT_EQ(display.traits().mode, c.mode);
        EXPECT_EQ(display.traits().symbols, c.symbols);
        display.present(linetrail::testing::run_demo(9).screen);
        display.present(screen);
        display.finish(screen);
    }
    EXPECT_EQ(terminal.input_left(), c.left_for_shell) << "replies left for the shell";
    const std::string out = terminal.all_received();
    if (!c.sent.empty()) {
        EXPECT_NE(out.find(c.sent), std::string::npos) << "never sent: " << c.sent;
    }
    if (!c.never_sent.empty()) {
        EXPECT_EQ(out.find(c.never_sent), std::string::npos) << "sent: " << c.never_sent;
    }
    if (c.mode == TerminalMode::Plain) {
        EXPECT_EQ(out.find('\x1b'), std::string::npos) << "escape sequences for a dumb terminal";
        return;
    }
    EXPECT_EQ(out.find("\x1b[2J"), std::string::npos) << "the screen was cleared";
    EXPECT_EQ(occurrences(out, "\x1b[?25l"), 1U) << "the cursor is hidden once";
    // The cursor is where every frame leaves it, below the picture (the image stream's
    // model follows it there).
    EXPECT_TRUE(out.ends_with("\x1b[m\x1b[?25h\x1b[?7h")) << "the end of the output";
    if (c.symbols == SymbolSet::Ascii || c.mode != TerminalMode::Symbols) {
        // Past the queries, which may hold no text at all.
        EXPECT_TRUE(all_ascii(out)) << "bytes past 0x7F";
    }
}

constexpr graphics::Size NO_PIXELS{0, 0};
const std::string DA1_ONLY = "\x1b[?62;22c";

INSTANTIATE_TEST_SUITE_P(
    Terminals, TerminalAnswers,
    ::testing::Values(
        // The environment says nothing of sixels; the terminal's answer does.
        AnswerCase{"xterm_vt340",
                   {"TERM=xterm-256color", "LANG=C.UTF-8"},
                   NO_PIXELS,
                   XTERM_VT340,
                   TerminalMode::Sixels,
                   SymbolSet::Braille,
                   "\x1bP0;1;0q\"1;1;",
                   "\x1b_Ga=T"},
        AnswerCase{"kitty",
                   {"TERM=xterm-kitty", "LANG=C.UTF-8"},
                   {10, 20},
                   KITTY,
                   TerminalMode::Kitty,
                   SymbolSet::Braille,
                   "\x1b_Ga=T,f=100,i=",
                   "\x1b_Ga=d"},
        // A terminal whose answer is no overrides an environment that says kitty.
        AnswerCase{"kitty_protocol_refused",
                   {"TERM=xterm-kitty", "LANG=C.UTF-8"},
                   {10, 20},
                   "\x1b_Gi=31;ENOTSUPPORTED:no\x1b\\" + DA1_ONLY,
                   TerminalMode::Symbols,
                   SymbolSet::Braille,
                   "\x1b[0;38;2;51;255;102;48;2;0;0;0m",
                   "\x1b_Ga=T"},
        // Never answers: the environment decides, after the short wait.
        AnswerCase{"silent_xterm",
                   {"TERM=xterm-256color", "COLORTERM=truecolor", "LANG=C.UTF-8"},
                   NO_PIXELS,
                   "",
                   TerminalMode::Symbols,
                   SymbolSet::Braille,
                   "\xe2\xa3",
                   "\x1b[?2026h"},
        AnswerCase{"silent_kitty_by_environment",
                   {"TERM=xterm-kitty", "LANG=C.UTF-8"},
                   {10, 20},
                   "",
                   TerminalMode::Kitty,
                   SymbolSet::Braille,
                   "\x1b_Ga=f,r=1,",
                   "\x1b_Ga=d"},
        // Garbage, broken sequences and numbers past any sense: symbols, no hang. What
        // follows the broken-off sequence is no reply: typed keys, the shell's.
        AnswerCase{"garbage",
                   {"TERM=xterm-256color", "LANG=C.UTF-8"},
                   NO_PIXELS,
                   "\x1b[?\x01zz\x1b]11;rgb:qq/zz\x07\x1b_Gjunk\x1b\\\x1b[6;99999999999;7t"
                   "\x1b[4;0;0t\x1bP1$r\x1b\\\x1b[?2026;9$y\x1b]11;rgb:1/2",
                   TerminalMode::Symbols,
                   SymbolSet::Braille,
                   "\xe2\xa3",
                   "\x1bP0;1;0q",
                   "\x01zz"},
        AnswerCase{"c_locale_gets_ascii",
                   {"TERM=xterm-256color", "LC_ALL=C", "LANG=C.UTF-8"},
                   NO_PIXELS,
                   DA1_ONLY,
                   TerminalMode::Symbols,
                   SymbolSet::Ascii,
                   "\x1b[0;38;",
                   ""},
        // The console shows escape strings as text: none is sent.
        AnswerCase{"linux_console",
                   {"TERM=linux", "LANG=C.UTF-8"},
                   NO_PIXELS,
                   DA1_ONLY,
                   TerminalMode::Symbols,
                   SymbolSet::HalfBlocks,
                   "\x1b[0;1;32;40m",
                   "\x1b]"},
        AnswerCase{"forced_ascii",
                   {"TERM=xterm-256color", "LANG=C.UTF-8", "LINETRAIL_TERMINAL_GRAPHICS=ascii"},
                   NO_PIXELS,
                   XTERM_VT340,
                   TerminalMode::Symbols,
                   SymbolSet::Ascii,
                   "",
                   ""},
        AnswerCase{"forced_sixel",
                   {"TERM=xterm-256color", "LANG=C.UTF-8", "LINETRAIL_TERMINAL_GRAPHICS=sixel"},
                   NO_PIXELS,
                   DA1_ONLY,
                   TerminalMode::Sixels,
                   SymbolSet::Braille,
                   "\x1bP0;1;0q",
                   ""},
        AnswerCase{"dumb",
                   {"TERM=dumb", "LANG=C.UTF-8"},
                   NO_PIXELS,
                   DA1_ONLY,
                   TerminalMode::Plain,
                   SymbolSet::Braille,
                   "\xe2\xa3",
                   ""}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(TerminalAnswers, ALateAnswerNeitherHoldsTheRunNorReachesTheShell) {
    Environment environment({"TERM=xterm-256color", "LANG=C.UTF-8"});
    FakeTerminal terminal(80, 24, NO_PIXELS, XTERM_VT340, 1500ms);
    const auto screen = linetrail::testing::run_demo(5).screen;
    TerminalDisplay display(terminal.fd(), DisplaySettings{}, environment.pointers.data());
    EXPECT_FALSE(terminal.answered()) << "the display waited for the answer";
    EXPECT_EQ(display.traits().mode, TerminalMode::Symbols);
    display.present(screen);
    terminal.wait_until_answered();
    display.finish(screen);
    EXPECT_EQ(terminal.input_left(), "") << "the late answer was left for the shell";
}

// Replies that come late and cut just after an ESC, with the rest a while later: in
// every key mode the run goes on (the cut is no Esc key, nor any key), and nothing of
// them is left for the shell.
TEST(TerminalAnswers, ALateReplyCutAfterAnEscapeIsNoKey) {
    Environment environment({"TERM=xterm-256color", "LANG=C.UTF-8"});
    const auto screen = linetrail::testing::run_demo(5).screen;
    using display::TerminalKeys;
    for (const TerminalKeys keys : {TerminalKeys::None, TerminalKeys::Quit, TerminalKeys::Any}) {
        const std::size_t split = XTERM_VT340.find('\x1b', 1) + 1;
        // Ten times the display's budget late, so that it has surely stopped waiting.
        FakeTerminal terminal(80, 24, NO_PIXELS, XTERM_VT340, 1000ms, split, 400ms);
        TerminalDisplay display(terminal.fd(), DisplaySettings{.terminal_keys = keys},
                                environment.pointers.data());
        EXPECT_FALSE(terminal.answered());
        // Frames all through the replies' coming, and half a second after the last; the
        // minute only catches a reply that never comes.
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        auto until = deadline;
        while (std::chrono::steady_clock::now() < until) {
            EXPECT_NO_THROW(display.present(screen)) << "taken for a key";
            display.poll();
            std::this_thread::sleep_for(20ms);
            if (until == deadline && terminal.answered()) {
                until = std::chrono::steady_clock::now() + 500ms;
            }
        }
        EXPECT_TRUE(terminal.answered());
        display.finish(screen);
        EXPECT_EQ(terminal.input_left(), "") << "the late answer was left for the shell";
    }
}

// Replies that come one byte a read are read as whole: each sequence completed across
// reads (an APC, a mode report, a size, a DCS and the attributes), none taken for
// typing, the mode they decide chosen. The answer's pace is the responder thread's, so
// the display is given a minute for it: that only catches replies never completed.
TEST(TerminalAnswers, RepliesSplitAtEveryByteAreReadWhole) {
    Environment environment({"TERM=xterm-256color", "LANG=C.UTF-8"});
    const auto screen = linetrail::testing::run_demo(5).screen;
    FakeTerminal terminal(80, 24, NO_PIXELS, KITTY, 1ms, FakeTerminal::EVERY_BYTE, 200us);
    {
        TerminalDisplay display(terminal.fd(), DisplaySettings{}, environment.pointers.data(), 60s);
        EXPECT_EQ(display.traits().mode, TerminalMode::Kitty);
        EXPECT_EQ(display.traits().updates, ImageUpdates::InPlace);
        EXPECT_EQ(display.traits().cell, (graphics::Size{10, 20}));
        EXPECT_TRUE(display.traits().synchronized_output);
        display.present(screen);
        display.finish(screen);
    }
    EXPECT_EQ(terminal.input_left(), "");
}

// Keys typed ahead (before the display asks, or while the terminal answers) are the
// shell's, whatever keys the run itself reads.
TEST(TerminalAnswers, KeysTypedAheadStayForTheShellInEveryKeyMode) {
    Environment environment({"TERM=xterm-256color", "LANG=C.UTF-8"});
    const auto screen = linetrail::testing::run_demo(5).screen;
    using display::TerminalKeys;
    for (const TerminalKeys keys : {TerminalKeys::None, TerminalKeys::Quit, TerminalKeys::Any}) {
        FakeTerminal terminal(80, 24, NO_PIXELS, "echo next\r\x1b[?62;4c", 0ms);
        {
            TerminalDisplay display(terminal.fd(), DisplaySettings{.terminal_keys = keys},
                                    environment.pointers.data());
            display.present(screen);
            display.poll();
            display.present(screen);
            display.finish(screen);
        }
        // Enter, as the terminal's settings turn it into a newline for the shell.
        EXPECT_EQ(terminal.input_left(), "echo next\n") << static_cast<int>(keys);
    }
}

// A terminal that never answers costs the wait at start and none at exit. Not a timing
// goal: a wait at exit would be the whole budget every time, while a busy machine
// delays a finish that does not wait only now and then; so one of a few finishes
// shorter than the budget shows there was no wait.
TEST(TerminalAnswers, ASilentTerminalIsNotWaitedForAtExit) {
    Environment environment({"TERM=xterm-256color", "LANG=C.UTF-8"});
    const auto screen = linetrail::testing::run_demo(5).screen;
    auto shortest = std::chrono::steady_clock::duration::max();
    for (int attempt = 0; attempt < 5 && shortest >= TerminalDisplay::QUERY_BUDGET; ++attempt) {
        FakeTerminal terminal(80, 24, NO_PIXELS, "", 0ms);
        TerminalDisplay display(terminal.fd(), DisplaySettings{}, environment.pointers.data());
        display.present(screen);
        const auto started = std::chrono::steady_clock::now();
        display.finish(screen);
        shortest = std::min(shortest, std::chrono::steady_clock::now() - started);
    }
    EXPECT_LT(shortest, TerminalDisplay::QUERY_BUDGET);
}

// Terminals answer in order: an answer that came after its round's budget ran out is
// that round's, and the next round waits for its own. The late one is read first (it
// was in the input before the next round was sent); the cursor row is the one the
// terminal gave the next round.
TEST(TerminalQuery, ALateAnswerIsNotTakenForTheNextRounds) {
    constexpr std::string_view CURSOR_QUERY = "\x1b[6n\x1b[c";
    linetrail::testing::PseudoTerminal pty(
        {}, linetrail::testing::PseudoTerminal::Keep::Everything,
        [](std::string_view asked) -> std::string {
            return occurrences(asked, "\x1b[6n") >= 2 ? "\x1b[9;1R\x1b[?62c" : "";
        });
    termios raw{};
    ASSERT_EQ(::tcgetattr(pty.terminal(), &raw), 0);
    ::cfmakeraw(&raw);
    ASSERT_EQ(::tcsetattr(pty.terminal(), TCSANOW, &raw), 0);
    const int input = ::open(::ttyname(pty.terminal()), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(input, 0);
    TerminalInput replies;
    EXPECT_FALSE(query_terminal(pty.terminal(), input, CURSOR_QUERY, 0ms, replies));
    pty.type("\x1b[5;1R\x1b[?62c");  // the first round's answer, late
    // A minute only catches an answer that never comes.
    EXPECT_TRUE(query_terminal(pty.terminal(), input, CURSOR_QUERY, 60s, replies));
    EXPECT_EQ(replies.sentinels(), 2);
    EXPECT_EQ(replies.replies().cursor_row, 9);
    EXPECT_FALSE(replies.replies_due());
    ::close(input);
}

// A terminal that answers the queries at start at once and every later round `late`
// after it was asked (a busy terminal, one being resized): the cursor report
// `late_row`, then the attributes.
class LateAfterStart {
  public:
    LateAfterStart(linetrail::testing::TerminalSize size, std::chrono::milliseconds late,
                   int late_row)
        : late_(late),
          late_reply_("\x1b[" + std::to_string(late_row) + ";1R\x1b[?62;22c"),
          pty_(size, linetrail::testing::PseudoTerminal::Keep::Everything,
               [this](std::string_view asked) -> std::string {
                   if (asked.find(DA1_QUERY) == std::string_view::npos) {
                       return "";
                   }
                   if (rounds_++ == 0) {
                       return "\x1b[5;1R\x1b[?62;22c";
                   }
                   const std::lock_guard lock(mutex_);
                   due_.push_back(std::chrono::steady_clock::now() + late_);
                   changed_.notify_all();
                   return "";
               }) {
        responder_ = std::thread([this] {
            std::unique_lock lock(mutex_);
            for (;;) {
                changed_.wait(lock, [this] { return closing_ || !due_.empty(); });
                if (closing_) {
                    return;
                }
                const auto due = due_.front();
                if (changed_.wait_until(lock, due, [this] { return closing_; })) {
                    return;
                }
                due_.erase(due_.begin());
                pty_.type(late_reply_);
                ++late_answers_;
            }
        });
    }
    ~LateAfterStart() { (void)all_received(); }
    LateAfterStart(const LateAfterStart&) = delete;
    LateAfterStart& operator=(const LateAfterStart&) = delete;
    LateAfterStart(LateAfterStart&&) = delete;
    LateAfterStart& operator=(LateAfterStart&&) = delete;

    [[nodiscard]] int fd() const { return pty_.terminal(); }
    linetrail::testing::PseudoTerminal& pty() { return pty_; }
    [[nodiscard]] int late_answers() const { return late_answers_; }
    [[nodiscard]] tcflag_t local_modes() const {
        termios settings{};
        return ::tcgetattr(fd(), &settings) == 0 ? settings.c_lflag : 0;
    }
    // What is waiting in the terminal's input.
    [[nodiscard]] std::string input_left() const { return pty_.input_left(); }
    std::string all_received() {
        {
            const std::lock_guard lock(mutex_);
            closing_ = true;
            changed_.notify_all();
        }
        if (responder_.joinable()) {
            responder_.join();
        }
        return pty_.close_and_take_all();
    }

  private:
    std::chrono::milliseconds late_;
    std::string late_reply_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::chrono::steady_clock::time_point> due_;
    bool closing_ = false;
    std::atomic<int> rounds_{0};
    std::atomic<int> late_answers_{0};
    linetrail::testing::PseudoTerminal pty_;
    std::thread responder_;
};

// linetrail reads no keys, and its input is otherwise line by line. A resize makes it
// ask where the picture went; the answer comes after the query's budget, during the
// run or only as the run ends. Either way it is not echoed (the input is read key by
// key without echo until it has come) and not left for the shell (read then, or waited
// for at the end); the keys typed meanwhile are the shell's, and once the answer is in,
// the input is line by line again. The answer is 3 budgets late, well within the time
// it is waited for.
TEST(TerminalAnswers, LateRepliesAfterAResizeAreNeitherEchoedNorLeftForTheShell) {
    Environment environment({"TERM=xterm-256color", "LANG=C.UTF-8"});
    const auto screen = linetrail::testing::run_demo(5).screen;
    for (const bool before_the_end : {true, false}) {
        SCOPED_TRACE(before_the_end ? "the answer comes during the run"
                                    : "the answer comes as the run ends");
        LateAfterStart terminal({80, 24}, 3 * TerminalDisplay::QUERY_BUDGET, 17);
        const tcflag_t before = terminal.local_modes();
        ASSERT_NE(before & ECHO, 0U);
        {
            TerminalDisplay display(terminal.fd(), DisplaySettings{}, environment.pointers.data());
            display.present(screen);
            EXPECT_EQ(terminal.local_modes() & (ECHO | ICANON), static_cast<tcflag_t>(ICANON))
                << "no echo, line by line, while nothing is asked";
            terminal.pty().resize({70, 20});
            display.present(linetrail::testing::run_demo(6).screen);
            ASSERT_EQ(terminal.late_answers(), 0) << "the answer was not late";
            EXPECT_EQ(terminal.local_modes() & (ECHO | ICANON), 0U)
                << "echo or line input while the answer may still come";
            terminal.pty().type("ls -l");
            if (before_the_end) {
                // A minute only catches a display that never settles.
                const auto deadline = std::chrono::steady_clock::now() + 60s;
                while ((terminal.late_answers() == 0 || (terminal.local_modes() & ICANON) == 0) &&
                       std::chrono::steady_clock::now() < deadline) {
                    display.poll();
                    std::this_thread::sleep_for(10ms);
                }
                EXPECT_EQ(terminal.local_modes() & (ECHO | ICANON), static_cast<tcflag_t>(ICANON))
                    << "not line by line again once the answer came";
            }
            display.finish(screen);
        }
        EXPECT_EQ(terminal.late_answers(), 1) << "the run ended before the answer came";
        // Should it come later still, where it would go is shown.
        for (int wait = 0; wait < 6000 && terminal.late_answers() == 0; ++wait) {
            std::this_thread::sleep_for(10ms);
        }
        std::this_thread::sleep_for(50ms);  // the echo, if any, crossing to the terminal
        EXPECT_EQ(terminal.local_modes(), before) << "the terminal's settings not put back";
        EXPECT_EQ(terminal.input_left(), "ls -l") << "the answer left for the shell, or keys lost";
        const std::string out = terminal.all_received();
        EXPECT_EQ(out.find("17;1R"), std::string::npos) << "the answer was echoed";
        EXPECT_EQ(out.find("ls -l"), std::string::npos) << "typing was echoed";
    }
}

TEST(TerminalAnswers, KeysTypedWhileTheTerminalAnswersStayForTheShell) {
    Environment environment({"TERM=xterm-256color", "LANG=C.UTF-8"});
    FakeTerminal terminal(80, 24, NO_PIXELS, "ls -l\x1b[?62;4c", 0ms);
    const auto screen = linetrail::testing::run_demo(5).screen;
    {
        TerminalDisplay display(terminal.fd(), DisplaySettings{}, environment.pointers.data());
        display.finish(screen);
    }
    EXPECT_EQ(terminal.input_left(), "ls -l");
}

TEST(TerminalFrames, OnlyWhatChangedIsSentAgain) {
    Environment environment({"TERM=xterm-256color", "COLORTERM=truecolor", "LANG=C.UTF-8"});
    for (const auto& [request, answer, cell] :
         {std::tuple{GraphicsRequest::Braille, DA1_ONLY, NO_PIXELS},
          std::tuple{GraphicsRequest::Sixel, XTERM_VT340, NO_PIXELS},
          std::tuple{GraphicsRequest::Sixel, std::string("\x1b[6;20;10t\x1b[?63;4c"), NO_PIXELS},
          std::tuple{GraphicsRequest::Kitty, KITTY, graphics::Size{10, 20}}}) {
        FakeTerminal terminal(100, 30, cell, answer, 0ms);
        const auto first = linetrail::testing::run_demo(5).screen;
        const auto second = linetrail::testing::run_demo(6).screen;
        std::size_t whole = 0;
        std::size_t changes = 0;
        std::size_t unchanged = 0;
        {
            TerminalDisplay display(terminal.fd(), DisplaySettings{.terminal_graphics = request},
                                    environment.pointers.data());
            const auto sent = [&display] { return display.bytes_sent(); };
            display.present(first);
            whole = sent();
            display.present(second);
            changes = sent() - whole;
            display.present(second);
            unchanged = sent() - whole - changes;
            display.finish(second);
        }
        EXPECT_GT(changes, 0U);
        EXPECT_EQ(unchanged, 0U) << "an unchanged screen was sent again";
    }
}

// A terminal that answers every round of queries with its cell size as it is now, as
// one whose font can change does, and says it takes sixels (of at most `limit`, when
// given). The kernel is given no pixel sizes: the answers are all there is.
class ScriptedSixelTerminal {
  public:
    ScriptedSixelTerminal(int columns, int rows, graphics::Size cell,
                          std::optional<graphics::Size> limit)
        : pty_({columns, rows, 0, 0}), cell_(cell), limit_(limit) {
        responder_ = std::thread([this] {
            std::size_t answered = 0;
            while (!stop_) {
                const std::size_t asked = occurrences(pty_.received(), DA1_QUERY);
                for (; answered < asked; ++answered) {
                    const std::lock_guard lock(mutex_);
                    std::string answer = "\x1b[6;" + std::to_string(cell_.height) + ";" +
                                         std::to_string(cell_.width) + "t";
                    if (limit_) {
                        answer += "\x1b[?1;0;256S\x1b[?2;0;" + std::to_string(limit_->width) + ";" +
                                  std::to_string(limit_->height) + "S";
                    }
                    pty_.type(answer + "\x1b[?63;4c");
                }
                std::this_thread::sleep_for(2ms);
            }
        });
    }
    ~ScriptedSixelTerminal() {
        stop_ = true;
        responder_.join();
    }
    ScriptedSixelTerminal(const ScriptedSixelTerminal&) = delete;
    ScriptedSixelTerminal& operator=(const ScriptedSixelTerminal&) = delete;
    ScriptedSixelTerminal(ScriptedSixelTerminal&&) = delete;
    ScriptedSixelTerminal& operator=(ScriptedSixelTerminal&&) = delete;

    [[nodiscard]] int fd() const { return pty_.terminal(); }
    // The font changes: as many more cells as they are smaller, in the same pixels.
    void change_font(int columns, int rows, graphics::Size cell) {
        const std::lock_guard lock(mutex_);
        cell_ = cell;
        pty_.resize({columns, rows, 0, 0});
    }
    [[nodiscard]] std::string take() { return pty_.take_received(); }

  private:
    linetrail::testing::PseudoTerminal pty_;
    std::mutex mutex_;
    graphics::Size cell_;
    std::optional<graphics::Size> limit_;
    std::atomic<bool> stop_{false};
    std::thread responder_;
};

// The sizes of every sixel image in `out`, from their raster attributes.
std::vector<graphics::Size> sixel_sizes(const std::string& out) {
    std::vector<graphics::Size> sizes;
    const std::string head = "\x1bP0;1;0q\"1;1;";
    for (auto at = out.find(head); at != std::string::npos; at = out.find(head, at + 1)) {
        int width = 0;
        int height = 0;
        if (std::sscanf(out.c_str() + at + head.size(), "%d;%d", &width, &height) == 2) {
            sizes.push_back({width, height});
        }
    }
    return sizes;
}

// A font change mid-run (twice the cells in the same 1000 x 640 pixels) is a size
// change: the cell size is asked again, and no image is larger than the terminal.
TEST(TerminalLimits, AFontChangeIsASizeChange) {
    Environment environment({"TERM=xterm-256color", "LANG=C.UTF-8"});
    ScriptedSixelTerminal terminal(100, 32, {10, 20}, std::nullopt);
    const auto screen = linetrail::testing::run_demo(5).screen;
    TerminalDisplay display(terminal.fd(), DisplaySettings{}, environment.pointers.data());
    ASSERT_EQ(display.traits().mode, TerminalMode::Sixels);
    display.present(screen);
    (void)terminal.take();
    terminal.change_font(200, 64, {5, 10});
    display.present(linetrail::testing::run_demo(6).screen);
    display.finish(screen);
    EXPECT_EQ(display.traits().cell, (graphics::Size{5, 10}));
    const auto sizes = sixel_sizes(terminal.take());
    ASSERT_FALSE(sizes.empty()) << "nothing drawn after the font change";
    for (const graphics::Size size : sizes) {
        EXPECT_LE(size.width, 1000);
        EXPECT_LE(size.height, 640);
    }
}

// Never an image larger than the terminal takes: its own limit when it says one, the
// usual 1000 x 1000 when it does not, however large the terminal is.
TEST(TerminalLimits, NoImageLargerThanTheTerminalTakes) {
    Environment environment({"TERM=xterm-256color", "LANG=C.UTF-8"});
    const auto screen = linetrail::testing::run_demo(5).screen;
    for (const auto& [limit, largest] :
         {std::pair{std::optional<graphics::Size>{}, USUAL_SIXEL_LIMIT},
          std::pair{std::optional<graphics::Size>{graphics::Size{400, 300}},
                    graphics::Size{400, 300}}}) {
        ScriptedSixelTerminal terminal(300, 90, {10, 20}, limit);
        {
            TerminalDisplay display(terminal.fd(), DisplaySettings{}, environment.pointers.data());
            ASSERT_EQ(display.traits().mode, TerminalMode::Sixels);
            EXPECT_EQ(display.traits().image_limit, largest);
            display.present(linetrail::testing::run_demo(9).screen);
            display.present(screen);
            display.finish(screen);
        }
        const auto sizes = sixel_sizes(terminal.take());
        ASSERT_FALSE(sizes.empty());
        for (const graphics::Size size : sizes) {
            EXPECT_LE(size.width, largest.width);
            EXPECT_LE(size.height, largest.height);
        }
    }
}

// A terminal that takes no output for a while (paused with Ctrl-S, or reading slowly)
// holds up no frame: each present returns at once, leaving out what the terminal
// cannot take yet, and the run ends on the whole final picture once it reads again.
TEST(TerminalFrames, ATerminalThatTakesNothingHoldsUpNoFrame) {
    Environment environment({"TERM=xterm-256color", "COLORTERM=truecolor", "LANG=C.UTF-8"});
    std::vector<graphics::Framebuffer> screens;
    for (const std::uint64_t clock : {5, 6, 7, 8}) {
        screens.push_back(linetrail::testing::run_demo(clock).screen);
    }
    for (const auto& [request, answer, cell] :
         {std::tuple{GraphicsRequest::Braille, DA1_ONLY, NO_PIXELS},
          std::tuple{GraphicsRequest::Kitty, KITTY, graphics::Size{10, 20}}}) {
        FakeTerminal terminal(200, 60, cell, answer, 0ms);
        {
            TerminalDisplay display(terminal.fd(), DisplaySettings{.terminal_graphics = request},
                                    environment.pointers.data());
            display.present(screens[0]);
            ASSERT_EQ(::tcflow(terminal.fd(), TCOOFF), 0);
            auto presents = std::async(std::launch::async, [&display, &screens] {
                for (int i = 0; i < 200; ++i) {
                    display.present(screens[static_cast<std::size_t>(i) % screens.size()]);
                    display.poll();
                }
            });
            const bool returned = presents.wait_for(60s) == std::future_status::ready;
            ASSERT_EQ(::tcflow(terminal.fd(), TCOON), 0);
            presents.wait();
            EXPECT_TRUE(returned) << "a present waited for the terminal";
            display.finish(screens[1]);
        }
        const std::string out = terminal.all_received();
        EXPECT_TRUE(out.ends_with("\x1b[m\x1b[?25h\x1b[?7h")) << "the run did not end as usual";
    }
}

}  // namespace
}  // namespace linetrail::terminal
