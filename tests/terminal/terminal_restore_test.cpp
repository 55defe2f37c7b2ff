#include "terminal/terminal_restore.h"

#include <gtest/gtest.h>
#include <termios.h>

#include <stdexcept>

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

}  // namespace
}  // namespace linetrail::terminal
