#include "terminal/terminal_restore.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <stdexcept>
#include <string>

#include "pseudo_terminal.h"

namespace linetrail::terminal {
namespace {

TEST(TerminalRestore, OnlyOneAtATime) {
    linetrail::testing::PseudoTerminal pty;
    termios original{};
    ASSERT_EQ(::tcgetattr(pty.terminal(), &original), 0);
    {
        const TerminalRestore first(pty.terminal(), InputMode::Keys, "first");
        EXPECT_THROW(TerminalRestore(pty.terminal(), InputMode::Lines, "second"), std::logic_error);
        // The refused one changed nothing: the first one's settings stand.
        termios now{};
        ASSERT_EQ(::tcgetattr(pty.terminal(), &now), 0);
        EXPECT_EQ(now.c_lflag & ICANON, 0U);
    }
    termios after{};
    ASSERT_EQ(::tcgetattr(pty.terminal(), &after), 0);
    EXPECT_EQ(after.c_lflag, original.c_lflag);
    // Once the first has gone, another may hold the terminal.
    EXPECT_NO_THROW(TerminalRestore(pty.terminal(), InputMode::Lines, "third"));
}

// A signal while a frame is being written first ends what the frame left open: a
// control sequence or string cut short (CAN, ST), and the synchronized update when
// the frame is one; puts the cursor back where the frame saved it (DECRC); then the
// restore text, and the process ends by the signal.
TEST(TerminalRestore, ASignalEndsTheFrameCutShortThenWritesTheRestoreText) {
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "ThreadSanitizer runs no signal handler in a child forked from a process "
                    "with threads (the pseudo-terminal's reader is one)";
#endif
    using namespace std::chrono_literals;
    struct Case {
        const char* frame;
        std::string expected;
    };
    const std::string restore_text = "\x1b[?25h restored";
    for (const Case& c :
         {Case{"none", restore_text}, Case{"plain", "\x18\x1b\\\0338" + restore_text},
          Case{"synchronized", "\x18\x1b\\\x1b[?2026l\0338" + restore_text}}) {
        linetrail::testing::PseudoTerminal pty;
        const std::string frame = c.frame;
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            TerminalRestore restore(pty.terminal(), InputMode::Keys, restore_text);
            if (frame != "none") {
                restore.begin_frame(frame == "synchronized");
            }
            (void)::raise(SIGTERM);
            ::_exit(99);  // the signal did not end the process
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM)
            << c.frame << ": status " << status;
        EXPECT_EQ(pty.take_received(200ms), c.expected) << c.frame;
    }
}

// A process that ends while the terminal still owes replies to queries reads them
// first, so that they do not reach the shell as typing: up to the last round's
// sentinel (a primary device attributes report), no further; and with none owed, the
// input is the shell's, untouched (Enter as the terminal's settings give it to the
// shell, a newline).
TEST(TerminalRestore, AnEndingProcessReadsTheRepliesOwedAndNoMore) {
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "ThreadSanitizer runs no signal handler in a child forked from a process "
                    "with threads (the pseudo-terminal's reader is one)";
#endif
    struct Case {
        int owed;
        std::string input;
        std::string left;
    };
    const std::string REPLIES = "\x1b[6;20;10t\x1bP>|XTerm(379)\x1b\\\x1b[?63;4c";
    for (const Case& c : {Case{0, "echo next\r", "echo next\n"}, Case{1, REPLIES, ""},
                          Case{1, "ls" + REPLIES + "echo next\r", "echo next\n"},
                          Case{2, "\x1b[12;1R\x1b[?62c" + REPLIES + "x", "x"},
                          // The last reply never comes: the process ends all the same.
                          Case{2, REPLIES, ""}}) {
        linetrail::testing::PseudoTerminal pty;
        pty.type(c.input);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            TerminalRestore restore(pty.terminal(), InputMode::Keys, "restored");
            const int input = ::open(::ttyname(pty.terminal()), O_RDWR | O_NOCTTY | O_NONBLOCK);
            restore.set_replies_owed(input, c.owed);
            (void)::raise(SIGTERM);
            ::_exit(99);  // the signal did not end the process
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << "status " << status;
        EXPECT_EQ(pty.input_left(), c.left) << c.owed << " owed, input " << c.input;
    }
}

// Ctrl-Z in the middle of a frame, with a round of replies owed: the stop ends what the
// frame left open, puts the cursor back below the picture and writes the restore text,
// reads the replies owed (and no more), with the terminal's own settings back while
// stopped; once continued, the display's settings are back, the continue is reported,
// the replies are no longer owed, and the frame is reported cut, so that its rest,
// which would show as text, is not written.
TEST(TerminalRestore, AStopInAFrameRestoresAndReportsTheFrameCut) {
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "ThreadSanitizer runs no signal handler in a child forked from a process "
                    "with threads (the pseudo-terminal's reader is one)";
#endif
    using namespace std::chrono_literals;
    linetrail::testing::PseudoTerminal pty;
    termios original{};
    ASSERT_EQ(::tcgetattr(pty.terminal(), &original), 0);
    // Typed before the child holds the terminal: not echoed, so that what the stop
    // writes is all that comes out.
    original.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    ASSERT_EQ(::tcsetattr(pty.terminal(), TCSANOW, &original), 0);
    pty.type(
        "\x1b[5;1R\x1b[?62c"
        "echo next\r");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // A group of its own, whose parent is outside it: a stop signal stops it (one in
        // an orphaned group is dropped).
        (void)::setpgid(0, 0);
        TerminalRestore restore(pty.terminal(), InputMode::Keys, "restored");
        const int input = ::open(::ttyname(pty.terminal()), O_RDWR | O_NOCTTY | O_NONBLOCK);
        restore.set_replies_owed(input, 1);
        restore.begin_frame(false);
        (void)::raise(SIGTSTP);  // back here once continued
        termios now{};
        const bool keys = ::tcgetattr(pty.terminal(), &now) == 0 && (now.c_lflag & ICANON) == 0;
        const bool cut = restore.frame_cut();
        const bool resumed = restore.resumed();
        restore.begin_frame(false);
        const bool next_whole = !restore.frame_cut();
        const bool read = restore.replies_owed() == 0;
        ::_exit((keys ? 0 : 1) | (cut ? 0 : 2) | (resumed ? 0 : 4) | (next_whole ? 0 : 8) |
                (read ? 0 : 16));
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, WUNTRACED), child);
    ASSERT_TRUE(WIFSTOPPED(status)) << "status " << status;
    EXPECT_EQ(pty.take_received(200ms), "\x18\x1b\\\0338restored");
    termios stopped{};
    ASSERT_EQ(::tcgetattr(pty.terminal(), &stopped), 0);
    EXPECT_EQ(stopped.c_lflag, original.c_lflag) << "the settings not put back at the stop";
    EXPECT_EQ(pty.input_left(), "echo next\n")
        << "the replies owed left for the shell, or more read";
    ASSERT_EQ(::kill(child, SIGCONT), 0);
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
    const int failed = WEXITSTATUS(status);
    EXPECT_EQ(failed & 1, 0) << "the display's settings not back after the continue";
    EXPECT_EQ(failed & 2, 0) << "the frame the stop cut short not reported";
    EXPECT_EQ(failed & 4, 0) << "the continue not reported";
    EXPECT_EQ(failed & 8, 0) << "the next frame reported cut";
    EXPECT_EQ(failed & 16, 0) << "the replies read still reported owed";
}

}  // namespace
}  // namespace linetrail::terminal
