// The pseudo-terminal, with programs that look at the terminal they are given.
#include "pseudo_terminal.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "child_process.h"

namespace linetrail::testing {
namespace {

using namespace std::chrono_literals;

// `script` with its standard streams all on the terminal end.
Command on_terminal(const PseudoTerminal& pty, const std::string& script) {
    Command command({"sh", "-c", script});
    command.stdin_stream = command.stdout_stream = command.stderr_stream =
        Stream::to(pty.terminal());
    return command;
}

TEST(PseudoTerminal, ReportsItsSizeAndANewOne) {
    PseudoTerminal pty({.columns = 100, .rows = 30, .cell_width = 10, .cell_height = 20});
    EXPECT_EQ(run(on_terminal(pty, "stty size")).status, 0);
    EXPECT_TRUE(pty.wait_for("30 100\r\n", 10s)) << pty.received();
    pty.resize({.columns = 7, .rows = 3});
    EXPECT_EQ(run(on_terminal(pty, "stty size")).status, 0);
    EXPECT_TRUE(pty.wait_for("3 7\r\n", 10s)) << pty.received();
}

TEST(PseudoTerminal, WhatIsTypedReachesTheProgramAndIsEchoed) {
    PseudoTerminal pty;
    Child child(on_terminal(pty, "read line; echo \"got $line\""));
    pty.type("hello\n");
    const std::optional<Outcome> outcome = child.wait(10s);
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->status, 0);
    EXPECT_TRUE(pty.wait_for("got hello\r\n", 10s)) << pty.received();
    EXPECT_TRUE(pty.received().starts_with("hello\r\n")) << "no echo: " << pty.received();
}

TEST(PseudoTerminal, TakesWhatCameSinceTheLastTake) {
    PseudoTerminal pty;
    ASSERT_EQ(::write(pty.terminal(), "one\n", 4), 4);
    EXPECT_EQ(pty.take_received(), "one\r\n");
    EXPECT_EQ(pty.take_received(), "");
    ASSERT_EQ(::write(pty.terminal(), "two", 3), 3);
    EXPECT_EQ(pty.take_received(), "two");
    EXPECT_EQ(pty.received(), "one\r\ntwo");
}

TEST(PseudoTerminal, ManyMegabytesNeverBlockTheWriterAndAreAllKept) {
    PseudoTerminal pty;
    const std::string chunk(65536, 'x');
    constexpr int CHUNKS = 64;
    for (int i = 0; i < CHUNKS; ++i) {
        std::size_t sent = 0;
        while (sent < chunk.size()) {
            const ssize_t put = ::write(pty.terminal(), chunk.data() + sent, chunk.size() - sent);
            ASSERT_GT(put, 0);
            sent += static_cast<std::size_t>(put);
        }
    }
    EXPECT_EQ(pty.close_and_take_all().size(), chunk.size() * CHUNKS);
    EXPECT_EQ(pty.terminal(), -1);
}

TEST(PseudoTerminal, KeepingNothingThrowsOutputAway) {
    PseudoTerminal pty({}, PseudoTerminal::Keep::Nothing);
    ASSERT_EQ(::write(pty.terminal(), "gone\n", 5), 5);
    EXPECT_EQ(pty.close_and_take_all(), "");
}

TEST(PseudoTerminal, AnswersAQueryThatArrivesInPieces) {
    PseudoTerminal pty({}, PseudoTerminal::Keep::Everything, answer_once("\x1b[c", "answer\n"));
    // Echo off, so what the answer types is not sent back as output.
    Child child(on_terminal(
        pty,
        R"(stty -echo; printf '\033['; sleep 0.2; printf 'c'; read -r reply; echo "read $reply")"));
    const std::optional<Outcome> outcome = child.wait(10s);
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->status, 0);
    EXPECT_TRUE(pty.wait_for("read answer\r\n", 10s)) << pty.received();
}

TEST(PseudoTerminal, AnswerOnceAnswersTheFirstTimeOnly) {
    Answerer answerer = answer_once("?", "!");
    EXPECT_EQ(answerer("nothing asked"), "");
    EXPECT_EQ(answerer("asked?"), "!");
    EXPECT_EQ(answerer("asked again?"), "");
}

}  // namespace
}  // namespace linetrail::testing
