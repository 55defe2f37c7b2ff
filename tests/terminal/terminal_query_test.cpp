// Reading the terminal's replies, and the decision made from them and the
// environment: pure functions, tried on tables of what terminals send.
#include "terminal/terminal_query.h"

#include <gtest/gtest.h>

#include "terminal/terminal_choice.h"

namespace linetrail::terminal {

using display::graphics_request_named;
namespace {

struct ParseCase {
    const char* name;
    std::string input;
    TerminalReplies replies;
    std::string typed;
    std::size_t left;  // bytes at the end left unread: an unfinished sequence
};

TerminalReplies with(const std::function<void(TerminalReplies&)>& set) {
    TerminalReplies replies;
    set(replies);
    return replies;
}

class ParseReplies : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseReplies, ReadsWhatTheTerminalSaid) {
    const ParseCase& c = GetParam();
    const ParsedInput parsed = parse_terminal_input(c.input);
    EXPECT_EQ(parsed.replies, c.replies);
    EXPECT_EQ(parsed.typed, c.typed);
    EXPECT_EQ(c.input.size() - parsed.unread, c.left);
}

INSTANTIATE_TEST_SUITE_P(
    Replies, ParseReplies,
    ::testing::Values(
        ParseCase{"nothing", "", {}, "", 0},
        ParseCase{"vt340_attributes", "\x1b[?63;1;2;4;6;9;15;22c", with([](auto& r) {
                      r.attributes = true;
                      r.sixel = true;
                  }),
                  "", 0},
        ParseCase{"attributes_without_sixel", "\x1b[?62;22c",
                  with([](auto& r) { r.attributes = true; }), "", 0},
        ParseCase{"kitty_ok_with_sizes_and_mode",
                  "\x1b_Gi=31;OK\x1b\\\x1b[?2026;2$y\x1b[6;20;10t\x1b[4;480;800t\x1b[5;3R",
                  with([](auto& r) {
                      r.kitty_graphics = true;
                      r.synchronized_output = true;
                      r.cell_pixels = PixelSize{10, 20};
                      r.window_pixels = PixelSize{800, 480};
                      r.cursor_row = 5;
                      r.cursor_column = 3;
                  }),
                  "", 0},
        ParseCase{"kitty_refusal_and_unknown_mode", "\x1b_Gi=31;ENOENT:no\x1b\\\x1b[?2026;0$y",
                  with([](auto& r) { r.synchronized_output = false; }), "", 0},
        ParseCase{"terminal_name", "\x1bP>|XTerm(379)\x1b\\",
                  with([](auto& r) { r.name = "XTerm(379)"; }), "", 0},
        ParseCase{"another_images_answer_is_not_ours", "\x1b_Gi=7;OK\x1b\\", {}, "", 0},
        ParseCase{"background_four_digits_bel", "\x1b]11;rgb:ffff/ffff/ffff\x07", with([](auto& r) {
                      r.background = monitor::Rgb{255, 255, 255};
                  }),
                  "", 0},
        ParseCase{"background_two_digits_st", "\x1b]11;rgb:1e/1e/2e\x1b\\", with([](auto& r) {
                      r.background = monitor::Rgb{30, 30, 46};
                  }),
                  "", 0},
        ParseCase{"typed_around_replies", "ls\x1b[?62c\r",
                  with([](auto& r) { r.attributes = true; }), "ls\r", 0},
        ParseCase{"cut_off_sequence_waits", "\x1b[6;20", {}, "", 6},
        ParseCase{"cut_off_string_waits", "x\x1b]11;rgb:00", {}, "x", 11},
        ParseCase{"lone_escape_waits", "q\x1b", {}, "q", 1},
        // Garbage: broken sequences, bad colours, absurd and zero numbers.
        ParseCase{"broken_sequence_is_dropped",
                  "\x1b[?6\x01"
                  "2c",
                  {},
                  "\x01"
                  "2c",
                  0},
        ParseCase{"bad_colour", "\x1b]11;rgb:zz/00/00\x07\x1b]11;rgb:0/0\x07", {}, "", 0},
        ParseCase{"huge_and_zero_sizes", "\x1b[6;99999999999;7t\x1b[4;0;0t", with([](auto& r) {
                      r.cell_pixels = PixelSize{7, 1'000'000};
                  }),
                  "", 0},
        ParseCase{"keys_are_sequences_too", "\x1b[A\x1bOP", {}, "", 0}),
    [](const auto& test) { return std::string(test.param.name); });

struct ChoiceCase {
    const char* name;
    TerminalHints hints;
    TerminalReplies replies;
    KernelSize size;
    TerminalMode mode;
    SymbolSet symbols;
    std::optional<PixelSize> cell;
};

class ChooseTerminal : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(ChooseTerminal, TheTerminalsWordFirstThenTheEnvironment) {
    const ChoiceCase& c = GetParam();
    const TerminalTraits traits = choose_terminal(c.hints, c.replies, c.size);
    EXPECT_EQ(traits.mode, c.mode);
    EXPECT_EQ(traits.symbols, c.symbols);
    EXPECT_EQ(traits.cell, c.cell);
}

const TerminalReplies VT340 = with([](auto& r) {
    r.attributes = true;
    r.sixel = true;
    r.cell_pixels = PixelSize{10, 20};
});
const TerminalReplies ANSWERED = with([](auto& r) { r.attributes = true; });
const TerminalReplies XTERM = with([](auto& r) {
    r.attributes = true;
    r.sixel = true;
    r.cell_pixels = PixelSize{6, 13};
    r.name = "XTerm(379)";
});
const KernelSize NO_PIXELS{{100, 30}, {0, 0}};
const KernelSize PIXELS{{100, 30}, {1000, 600}};
constexpr std::optional<PixelSize> UNKNOWN;
constexpr PixelSize CELL{10, 20};

TerminalHints hinted(const std::function<void(TerminalHints&)>& set) {
    TerminalHints hints;
    set(hints);
    return hints;
}

INSTANTIATE_TEST_SUITE_P(
    Terminals, ChooseTerminal,
    ::testing::Values(
        ChoiceCase{"sixel_by_answer",
                   {},
                   VT340,
                   NO_PIXELS,
                   TerminalMode::Sixels,
                   SymbolSet::Braille,
                   CELL},
        ChoiceCase{"kitty_by_answer",
                   {},
                   with([](auto& r) {
                       r.attributes = true;
                       r.kitty_graphics = true;
                   }),
                   PIXELS,
                   TerminalMode::Kitty,
                   SymbolSet::Braille,
                   CELL},
        ChoiceCase{"answer_overrules_environment", hinted([](auto& h) { h.kitty = true; }),
                   ANSWERED, PIXELS, TerminalMode::Symbols, SymbolSet::Braille, CELL},
        ChoiceCase{"silent_terminal_environment_decides",
                   hinted([](auto& h) { h.kitty = true; }),
                   {},
                   PIXELS,
                   TerminalMode::Kitty,
                   SymbolSet::Braille,
                   CELL},
        ChoiceCase{"images_need_a_cell_size",
                   hinted([](auto& h) { h.sixel = true; }),
                   {},
                   NO_PIXELS,
                   TerminalMode::Symbols,
                   SymbolSet::Braille,
                   UNKNOWN},
        ChoiceCase{"absurd_cell_size_is_unknown",
                   {},
                   with([](auto& r) {
                       r.attributes = true;
                       r.sixel = true;
                       r.cell_pixels = PixelSize{7, 1'000'000};
                   }),
                   {{100, 30}, {65535, 65535}},
                   TerminalMode::Symbols,
                   SymbolSet::Braille,
                   UNKNOWN},
        ChoiceCase{"window_size_gives_the_cell",
                   {},
                   with([](auto& r) {
                       r.attributes = true;
                       r.sixel = true;
                       r.window_pixels = PixelSize{800, 720};
                   }),
                   NO_PIXELS,
                   TerminalMode::Sixels,
                   SymbolSet::Braille,
                   PixelSize{8, 24}},
        ChoiceCase{"forced_sixel_without_sizes",
                   hinted([](auto& h) { h.request = GraphicsRequest::Sixel; }),
                   {},
                   NO_PIXELS,
                   TerminalMode::Sixels,
                   SymbolSet::Braille,
                   USUAL_CELL},
        ChoiceCase{"forced_symbols_on_an_image_terminal",
                   hinted([](auto& h) { h.request = GraphicsRequest::Symbols; }), VT340, NO_PIXELS,
                   TerminalMode::Symbols, SymbolSet::Braille, CELL},
        ChoiceCase{"not_utf8_gets_ascii", hinted([](auto& h) { h.utf8 = false; }), ANSWERED,
                   NO_PIXELS, TerminalMode::Symbols, SymbolSet::Ascii, UNKNOWN},
        ChoiceCase{"console_gets_its_blocks", hinted([](auto& h) { h.linux_console = true; }),
                   ANSWERED, NO_PIXELS, TerminalMode::Symbols, SymbolSet::HalfBlocks, UNKNOWN},
        ChoiceCase{"chosen_blocks", hinted([](auto& h) { h.request = GraphicsRequest::Blocks; }),
                   ANSWERED, NO_PIXELS, TerminalMode::Symbols, SymbolSet::Blocks, UNKNOWN},
        ChoiceCase{"dumb_is_plain_whatever_is_asked",
                   hinted([](auto& h) {
                       h.cursor_addressable = false;
                       h.request = GraphicsRequest::Kitty;
                   }),
                   {},
                   NO_PIXELS,
                   TerminalMode::Plain,
                   SymbolSet::Braille,
                   UNKNOWN}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(ChooseTerminal, OnlyXTermIsTrustedToDrawSixelsOverTheLastImage) {
    EXPECT_EQ(choose_terminal({}, XTERM, NO_PIXELS).sixel_drawing, SixelDrawing::Layered);
    EXPECT_EQ(choose_terminal({}, VT340, NO_PIXELS).sixel_drawing, SixelDrawing::Unknown);
}

TEST(GraphicsRequest, EveryNameAndNothingElse) {
    for (const auto& [name, request] :
         {std::pair{"auto", GraphicsRequest::Auto}, std::pair{"kitty", GraphicsRequest::Kitty},
          std::pair{"sixel", GraphicsRequest::Sixel},
          std::pair{"symbols", GraphicsRequest::Symbols},
          std::pair{"braille", GraphicsRequest::Braille},
          std::pair{"blocks", GraphicsRequest::Blocks},
          std::pair{"ascii", GraphicsRequest::Ascii}}) {
        EXPECT_EQ(graphics_request_named(name), request) << name;
    }
    for (const char* wrong : {"", "Kitty", "sixels", "auto "}) {
        EXPECT_EQ(graphics_request_named(wrong), std::nullopt) << wrong;
    }
}

}  // namespace
}  // namespace linetrail::terminal
