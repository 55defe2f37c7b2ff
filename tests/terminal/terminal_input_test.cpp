// The terminal's input read as a terminal sends it: replies in any number of pieces,
// keys among them, garbage of any length.
#include "terminal/terminal_input.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <ostream>
#include <string>

#include "pseudo_terminal.h"
#include "terminal/terminal_query.h"

namespace linetrail::terminal {
namespace {

using namespace std::chrono_literals;
using Clock = TerminalInput::Clock;

// What kitty 0.26 answers to the display's queries, every reply in one piece.
const std::string KITTY_REPLIES =
    "\x1b_Gi=31;OK\x1b\\\x1b]11;rgb:0000/0000/0000\x1b\\\x1b[?2026;2$y\x1b[6;20;10t"
    "\x1b[4;480;800t\x1bP>|kitty(0.26.5)\x1b\\\x1b[5;1R\x1b[?62;c";

TEST(TerminalInput, RepliesCutAtAnyTwoPointsReadAsWhole) {
    TerminalInput whole;
    whole.feed(KITTY_REPLIES, Clock::now());
    ASSERT_EQ(whole.sentinels(), 1);
    ASSERT_TRUE(whole.replies().kitty_graphics);
    for (std::size_t first = 1; first < KITTY_REPLIES.size(); ++first) {
        for (std::size_t second = first; second < KITTY_REPLIES.size(); second += 7) {
            TerminalInput input;
            const auto start = Clock::now();
            input.feed(KITTY_REPLIES.substr(0, first), start);
            // However long the rest takes, a cut after an ESC is no Esc key while
            // replies are due.
            EXPECT_FALSE(input.take_escape(start + 500ms, 1000ms)) << first;
            input.feed(KITTY_REPLIES.substr(first, second - first), start + 600ms);
            input.feed(KITTY_REPLIES.substr(second), start + 700ms);
            EXPECT_EQ(input.replies(), whole.replies()) << first << " " << second;
            EXPECT_EQ(input.sentinels(), 1);
            EXPECT_EQ(input.take_typed(), "") << first << " " << second;
            EXPECT_EQ(input.take_key_sequences(), 0) << first << " " << second;
            EXPECT_FALSE(input.cut());
        }
    }
}

TEST(TerminalInput, KeysAmongRepliesAreKeptInOrder) {
    TerminalInput input;
    const auto now = Clock::now();
    input.feed("echo ne", now);
    input.feed("xt\r\x1b[?62;4", now);
    input.feed("c\x1b[A\x1bOPq", now);
    EXPECT_EQ(input.take_typed(), "echo next\rq");
    EXPECT_EQ(input.take_key_sequences(), 2);  // an arrow and F1
    EXPECT_TRUE(input.replies().sixel);
    EXPECT_EQ(input.take_typed(), "");
}

TEST(TerminalInput, TheEscKeyIsAnEscapeWithNothingAfterIt) {
    TerminalInput input;
    const auto now = Clock::now();
    input.feed("\x1b", now);
    EXPECT_FALSE(input.take_escape(now + 50ms, 100ms)) << "too soon to tell";
    EXPECT_TRUE(input.take_escape(now + 100ms, 100ms));
    EXPECT_FALSE(input.take_escape(now + 200ms, 100ms)) << "taken once";
    EXPECT_FALSE(input.cut());
    // An escape followed by the rest of a reply is the reply.
    input.feed("\x1b", now);
    input.feed("[?62c", now + 90ms);
    EXPECT_FALSE(input.take_escape(now + 500ms, 100ms));
    EXPECT_EQ(input.sentinels(), 1);
}

struct EndlessCase {
    const char* name;
    std::string start;  // the sequence's start
    char filler;        // then this, a megabyte of it, in pieces
    std::string end;    // then its end
};

// gtest shows a case by its name, instead of a dump of its bytes.
void PrintTo(const EndlessCase& c, std::ostream* out) {
    *out << c.name;
}

class EndlessSequence : public ::testing::TestWithParam<EndlessCase> {};

// A sequence that goes on and on holds no more than the limit, and what follows its
// end is read as usual: its tail is not taken for typing.
TEST_P(EndlessSequence, HoldsAtMostTheLimitAndEndsWhereItEnds) {
    const EndlessCase& c = GetParam();
    TerminalInput input;
    const auto now = Clock::now();
    input.feed(c.start, now);
    const std::string piece(4000, c.filler);
    for (int i = 0; i < 250; ++i) {
        input.feed(piece, now);
        ASSERT_LE(input.held(), TerminalInput::SEQUENCE_LIMIT + piece.size());
    }
    input.feed(c.end, now);
    input.feed("ls\x1b[?62c", now);
    EXPECT_EQ(input.take_typed(), "ls");
    EXPECT_EQ(input.sentinels(), 1);
    EXPECT_FALSE(input.cut());
}

INSTANTIATE_TEST_SUITE_P(Garbage, EndlessSequence,
                         ::testing::Values(EndlessCase{"osc_to_st", "\x1b]11;", 'f', "\x1b\\"},
                                           EndlessCase{"osc_to_bel", "\x1b]11;", 'f', "\x07"},
                                           EndlessCase{"dcs_to_st", "\x1bP>|", 'x', "\x1b\\"},
                                           EndlessCase{"csi_parameters", "\x1b[", '1', "t"}),
                         [](const auto& test) { return std::string(test.param.name); });

// Rounds whose answers a stop's handler read count as come, the reply it completed
// included: the next round is counted by its own answer, and what follows is read
// fresh, not as the rest of the reply cut before the stop.
TEST(TerminalInput, RoundsAnsweredElsewhereCountAsCome) {
    TerminalInput input;
    (void)input.expect_sentinel();
    (void)input.expect_sentinel();
    input.feed("\x1b[5;1R\x1b[?6", Clock::now());  // the first round's answer, cut
    ASSERT_TRUE(input.cut());
    input.answered_elsewhere(1);  // its rest read by the handler
    EXPECT_FALSE(input.cut());
    EXPECT_EQ(input.sentinels(), 1);
    EXPECT_EQ(input.rounds_due(), 1);
    input.answered_elsewhere(5);  // never more than were sent
    EXPECT_EQ(input.sentinels(), 2);
    EXPECT_FALSE(input.replies_due());
    EXPECT_EQ(input.expect_sentinel(), 3);
    input.feed("ls\x1b[9;1R\x1b[?62c", Clock::now());
    EXPECT_EQ(input.sentinels(), 3);
    EXPECT_EQ(input.replies().cursor_row, 9);
    EXPECT_EQ(input.take_typed(), "ls");
}

TEST(TerminalInput, TypingBeyondTheLimitIsCountedNotKept) {
    TerminalInput input;
    input.feed(std::string(TerminalInput::TYPED_LIMIT + 100, 'a'), Clock::now());
    EXPECT_EQ(input.take_typed().size(), TerminalInput::TYPED_LIMIT);
    EXPECT_EQ(input.typed_lost(), 100U);
}

// Typed keys go back to a terminal's input, and where they cannot (here: no terminal
// at all) the count of those lost is said.
TEST(HandBack, KeysGoBackToATerminalAndTheLostAreCounted) {
    linetrail::testing::PseudoTerminal pty;
    EXPECT_EQ(hand_back(pty.terminal(), "ls\n"), 0U);
    std::array<char, 8> back{};
    EXPECT_EQ(::read(pty.terminal(), back.data(), back.size()), 3);
    EXPECT_EQ(std::string(back.data(), 3), "ls\n");
    std::array<int, 2> pipe_ends{};
    ASSERT_EQ(::pipe(pipe_ends.data()), 0);
    EXPECT_EQ(hand_back(pipe_ends[0], "echo"), 4U);
    (void)::close(pipe_ends[0]);
    (void)::close(pipe_ends[1]);
}

}  // namespace
}  // namespace linetrail::terminal
