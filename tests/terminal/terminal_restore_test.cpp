#include "terminal/terminal_restore.h"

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

}  // namespace
}  // namespace linetrail::terminal
