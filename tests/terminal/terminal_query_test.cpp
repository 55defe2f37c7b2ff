// Reading the terminal's replies, and the decision made from them and the
// environment: pure functions, tried on tables of what terminals send.
#include "terminal/terminal_query.h"

#include <gtest/gtest.h>

#include <ostream>

#include "terminal/terminal_choice.h"
#include "terminal/terminal_input.h"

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

// gtest shows a case by its name, instead of a dump of its bytes.
void PrintTo(const ParseCase& c, std::ostream* out) {
    *out << c.name;
}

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
                      r.cell_pixels = graphics::Size{10, 20};
                      r.window_pixels = graphics::Size{800, 480};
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
                      r.cell_pixels = graphics::Size{7, 1'000'000};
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
    std::optional<graphics::Size> cell;
};

// gtest shows a case by its name, instead of a dump of its bytes.
void PrintTo(const ChoiceCase& c, std::ostream* out) {
    *out << c.name;
}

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
    r.cell_pixels = graphics::Size{10, 20};
});
const TerminalReplies ANSWERED = with([](auto& r) { r.attributes = true; });
const TerminalReplies XTERM = with([](auto& r) {
    r.attributes = true;
    r.sixel = true;
    r.cell_pixels = graphics::Size{6, 13};
    r.name = "XTerm(379)";
});
const KernelSize NO_PIXELS{{100, 30}, {0, 0}};
const KernelSize PIXELS{{100, 30}, {1000, 600}};
constexpr std::optional<graphics::Size> UNKNOWN;
constexpr graphics::Size CELL{10, 20};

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
                       r.name = "kitty(0.26.5)";
                   }),
                   PIXELS,
                   TerminalMode::Kitty,
                   SymbolSet::Braille,
                   CELL},
        // An OK from a terminal not known to apply in-place edits is not enough.
        ChoiceCase{"kitty_ok_alone_is_not_enough",
                   {},
                   with([](auto& r) {
                       r.attributes = true;
                       r.kitty_graphics = true;
                   }),
                   PIXELS,
                   TerminalMode::Symbols,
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
                       r.cell_pixels = graphics::Size{7, 1'000'000};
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
                       r.window_pixels = graphics::Size{800, 720};
                   }),
                   NO_PIXELS,
                   TerminalMode::Sixels,
                   SymbolSet::Braille,
                   graphics::Size{8, 24}},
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

// What real terminals answered to these queries, byte for byte (recorded under Xvfb
// from Debian 12's packages, each at its default settings; foot under a headless
// sway; tmux 3.3a inside XTerm as a VT340). WezTerm's is put together from the
// answers it documents, and the Linux console's from its fixed answers.
struct RealTerminal {
    const char* name;
    std::string replies;
    std::vector<std::string> environment;  // TERM and the like, as the terminal sets them
    KernelSize size;                       // 160 x 50 cells, with pixels where it gives them
    TerminalMode mode;
    ImageUpdates updates;
    graphics::Size image_limit;
    // Rewraps long lines when narrowed: VTE, kitty, Konsole and alacritty split a row
    // as wide as the window when narrowed under Xvfb, XTerm, st and mlterm cut it;
    // foot, WezTerm and tmux rewrap as their documentation says.
    bool reflows;
};

// gtest shows a case by its name, instead of a dump of its bytes.
void PrintTo(const RealTerminal& c, std::ostream* out) {
    *out << c.name;
}

TerminalHints hints_of(const std::vector<std::string>& environment) {
    TerminalHints hints;
    for (const auto& entry : environment) {
        if (entry == "TERM=linux") {
            hints.linux_console = true;
        }
        if (entry == "TERM=xterm-kitty") {
            hints.kitty = true;
        }
    }
    return hints;
}

class RealTerminals : public ::testing::TestWithParam<RealTerminal> {};

TEST_P(RealTerminals, EachProtocolOnlyAsFarAsTheTerminalShowsItWorking) {
    const RealTerminal& c = GetParam();
    TerminalInput input;
    input.feed(c.replies, TerminalInput::Clock::now());
    ASSERT_GE(input.sentinels(), 1) << "the recorded replies end with DA1";
    EXPECT_EQ(input.take_typed(), "") << "a reply read as typing";
    const TerminalTraits traits = choose_terminal(hints_of(c.environment), input.replies(), c.size);
    EXPECT_EQ(traits.mode, c.mode);
    if (c.mode == TerminalMode::Sixels || c.mode == TerminalMode::Kitty) {
        EXPECT_EQ(traits.updates, c.updates);
        EXPECT_EQ(traits.image_limit, c.image_limit);
    }
    EXPECT_EQ(traits.reflows, c.reflows);
}

const KernelSize CELLS_ONLY{{160, 50}, {0, 0}};
constexpr graphics::Size ANY{0, 0};

INSTANTIATE_TEST_SUITE_P(
    Recorded, RealTerminals,
    ::testing::Values(
        // XTerm 379 as it starts: no sixels (and no window operations, so the kernel's
        // pixel size is the only one).
        RealTerminal{"xterm",
                     "\x1b]11;rgb:ffff/ffff/ffff\x1b\\\x1b[?2026;0$y\x1bP>|XTerm(379)\x1b\\"
                     "\x1b[>41;379;0c\x1b[1;1R\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c",
                     {"TERM=xterm"},
                     {{160, 50}, {960, 650}},
                     TerminalMode::Symbols,
                     ImageUpdates::Whole,
                     ANY,
                     false},
        // As a VT340: sixels drawn over the last image, within its maxGraphicSize.
        RealTerminal{"xterm_vt340",
                     "\x1b]11;rgb:ffff/ffff/ffff\x1b\\\x1b[?2026;0$y\x1bP>|XTerm(379)\x1b\\"
                     "\x1b[>19;379;0c\x1b[1;1R\x1b[?63;1;2;4;6;9;15;16;22;28c"
                     "\x1b[?1;0;1024S\x1b[?2;0;1000;1000S\x1b[?63;1;2;4;6;9;15;16;22;28c",
                     {"TERM=xterm"},
                     {{160, 50}, {960, 650}},
                     TerminalMode::Sixels,
                     ImageUpdates::ChangedPixels,
                     graphics::Size{1000, 1000},
                     false},
        RealTerminal{"kitty",
                     "\x1b_Gi=31;OK\x1b\\\x1b]11;rgb:0000/0000/0000\x1b\\\x1b[?2026;2$y"
                     "\x1b[6;18;9t\x1b[4;900;1440t\x1bP>|kitty(0.26.5)\x1b\\\x1b[>1;4000;26c"
                     "\x1b[1;1R\x1b[?62;c",
                     {"TERM=xterm-kitty"},
                     CELLS_ONLY,
                     TerminalMode::Kitty,
                     ImageUpdates::InPlace,
                     LARGEST_IMAGE,
                     true},
        // Konsole 22.12 answers the kitty query OK and keeps a kitty image's first
        // version: sixels, in runs of changed cells (it paints a sixel's every pixel,
        // colour 0 where none is given, over the earlier images), within its 16384 x
        // 16384 and our own largest.
        RealTerminal{"konsole",
                     "\x1b_Gi=31;OK\x1b\\\x1b]11;rgb:2323/2626/2727\x1b\\\x1b[6;17;8t"
                     "\x1b[4;850;1280t\x1bP>|Konsole 22.12.3\x1b\\\x1b[>1;115;0c\x1b[1;1R"
                     "\x1b[?62;1;4c\x1b[?1;0;256S\x1b[?2;0;16384;16384S\x1b[?62;1;4c",
                     {"TERM=xterm-256color"},
                     CELLS_ONLY,
                     TerminalMode::Sixels,
                     ImageUpdates::ChangedCells,
                     LARGEST_IMAGE,
                     true},
        // mlterm 3.9 keeps one image a cell, and answers the geometry query wrongly:
        // the usual limit.
        RealTerminal{"mlterm",
                     "\x1b]11;rgb:ffff/ffff/ffff\x1b\\\x1b[?2026;0$y\x1b[6;19;10t"
                     "\x1b[4;950;1600t\x1b[>24;279;0c\x1b[1;1R"
                     "\x1b[?63;1;2;3;4;6;7;15;18;22;29c\x1b[?1;0;1024S\x1b[?1;3;0S"
                     "\x1b[?63;1;2;3;4;6;7;15;18;22;29c",
                     {"TERM=xterm"},
                     CELLS_ONLY,
                     TerminalMode::Sixels,
                     ImageUpdates::ChangedCells,
                     USUAL_SIXEL_LIMIT,
                     false},
        RealTerminal{"foot",
                     "\x1b]11;rgb:1111/1111/1111\x1b\\\x1b[?2026;2$y\x1b[6;14;7t"
                     "\x1b[4;700;1120t\x1bP>|foot(1.13.1)\x1b\\\x1b[>1;011301;0c\x1b[1;1R"
                     "\x1b[?62;4;22c\x1b[?1;0;1024S\x1b[?2;0;10000;10000S\x1b[?62;4;22c",
                     {"TERM=foot"},
                     CELLS_ONLY,
                     TerminalMode::Sixels,
                     ImageUpdates::ChangedCells,
                     LARGEST_IMAGE,
                     true},
        // WezTerm answers the kitty query OK but is not known to apply edits in place;
        // its sixels are used as mlterm's are.
        RealTerminal{"wezterm",
                     "\x1b_Gi=31;OK\x1b\\\x1b]11;rgb:0000/0000/0000\x1b\\\x1b[?2026;2$y"
                     "\x1b[6;22;10t\x1b[4;1100;1600t\x1bP>|WezTerm 20240203-110809-5046fc22\x1b\\"
                     "\x1b[>1;277;0c\x1b[1;1R\x1b[?65;4;6;18;22c\x1b[?65;4;6;18;22c",
                     {"TERM=xterm-256color"},
                     CELLS_ONLY,
                     TerminalMode::Sixels,
                     ImageUpdates::ChangedCells,
                     USUAL_SIXEL_LIMIT,
                     true},
        // VTE 0.70 (xfce4-terminal): no image protocol.
        RealTerminal{"vte",
                     "\x1b]11;rgb:0000/0000/0000\x1b\\\x1b[?2026;4$y\x1b[4;950;1600t"
                     "\x1b[>65;7006;1c\x1b[1;1R\x1b[?65;1;9c",
                     {"TERM=xterm-256color"},
                     CELLS_ONLY,
                     TerminalMode::Symbols,
                     ImageUpdates::Whole,
                     ANY,
                     true},
        RealTerminal{"alacritty",
                     "\x1b]11;rgb:1d1d/1f1f/2121\x1b\\\x1b[4;900;1440t\x1b[>0;1700;1c"
                     "\x1b[1;1R\x1b[?6c",
                     {"TERM=alacritty"},
                     CELLS_ONLY,
                     TerminalMode::Symbols,
                     ImageUpdates::Whole,
                     ANY,
                     true},
        RealTerminal{"st",
                     "\x1b]11;rgb:0000/0000/0000\x07\x1b[1;1R\x1b[?6c",
                     {"TERM=st-256color"},
                     CELLS_ONLY,
                     TerminalMode::Symbols,
                     ImageUpdates::Whole,
                     ANY,
                     false},
        // tmux 3.3a passes no images through.
        RealTerminal{"tmux",
                     "\x1bP>|tmux 3.3a\x1b\\\x1b[>84;0;0c\x1b[1;1R\x1b[?1;2c",
                     {"TERM=tmux-256color"},
                     CELLS_ONLY,
                     TerminalMode::Symbols,
                     ImageUpdates::Whole,
                     ANY,
                     true},
        RealTerminal{"linux_console",
                     "\x1b[1;1R\x1b[?6c",
                     {"TERM=linux"},
                     CELLS_ONLY,
                     TerminalMode::Symbols,
                     ImageUpdates::Whole,
                     ANY,
                     false}),
    [](const auto& test) { return std::string(test.param.name); });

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
