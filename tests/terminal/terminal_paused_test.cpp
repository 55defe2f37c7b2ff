// A signal that ends the run while the terminal takes no output (paused with Ctrl-S,
// or a terminal that stopped reading): the run still ends at once, by that signal,
// with the terminal's settings put back.
#include <gtest/gtest.h>
#include <termios.h>

#include <csignal>
#include <string>

#include "child_process.h"
#include "pseudo_terminal.h"

namespace linetrail::terminal::testing {
namespace {

using namespace std::chrono_literals;

TEST(TerminalPaused, ASignalEndsTheRunWhileOutputIsPaused) {
    for (const int signal_number : {SIGTERM, SIGINT, SIGHUP}) {
        linetrail::testing::PseudoTerminal pty({100, 30, 0, 0});
        termios before{};
        ASSERT_EQ(::tcgetattr(pty.terminal(), &before), 0);
        linetrail::testing::Command command(
            {LINETRAIL_HOST_EXE, "--display", "terminal", "--clock", "5", "--speed", "50"});
        command.set_environment = {"TERM=xterm-256color", "LINETRAIL_TERMINAL_GRAPHICS=braille"};
        command.stdin_stream = linetrail::testing::Stream::to(pty.terminal());
        command.stdout_stream = linetrail::testing::Stream::to(pty.terminal());
        linetrail::testing::Child child(command);
        // Braille cells arriving: the run is drawing.
        ASSERT_TRUE(pty.wait_for("\xe2\xa0", 30s)) << "the run did not start drawing";
        // What Ctrl-S does: the terminal takes no more output until resumed.
        ASSERT_EQ(::tcflow(pty.terminal(), TCOOFF), 0);
        ASSERT_TRUE(child.send_signal(signal_number));
        const auto outcome = child.wait(30s);
        (void)::tcflow(pty.terminal(), TCOON);
        ASSERT_TRUE(outcome.has_value())
            << "signal " << signal_number << " did not end the run while output was paused";
        EXPECT_EQ(outcome->signal, signal_number) << linetrail::testing::describe(*outcome);
        termios after{};
        ASSERT_EQ(::tcgetattr(pty.terminal(), &after), 0);
        EXPECT_EQ(after.c_lflag, before.c_lflag) << "the terminal's settings were not put back";
    }
}

}  // namespace
}  // namespace linetrail::terminal::testing
