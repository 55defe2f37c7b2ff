// The picture of text in a terminal that rewraps its lines as its width changes, as
// VTE does (a model of one, which answers as VTE 0.70): narrowed, every row of the
// picture wider than the terminal becomes two or more rows; widened, they are joined
// again. Through narrowings that take the rewrapped picture's top into the history,
// widenings and bursts of sizes, the 60 lines written before the run stay right above
// the picture, one a row, nothing is left of the earlier pictures, and the picture is
// the final screen with the cursor on the row below it.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "animation/demo_entry.h"
#include "demo_run.h"
#include "display/pacer.h"
#include "machine/machine.h"
#include "pseudo_terminal.h"
#include "rewrapping_terminal.h"
#include "simulated_clock.h"
#include "terminal/lit_map.h"
#include "terminal/symbol_picture.h"
#include "terminal/terminal_display.h"

namespace linetrail::terminal {
namespace {

using linetrail::testing::RewrappingTerminal;
using Size = std::pair<int, int>;  // columns, rows

constexpr std::uint64_t CLOCK = 11;
constexpr int EARLIER = 60;

std::u32string earlier_line(int n) {
    std::u32string text = U"earlier line ";
    for (const char c : std::to_string(n)) {
        text.push_back(static_cast<char32_t>(c));
    }
    return text;
}

// The display on one side, the terminal on the other: once all of a frame has been
// drawn, the terminal takes the sizes the script gives after it (more than one
// before the next frame: a burst the display sees only the last of).
class ResizedBetweenFrames final : public display::Display {
  public:
    ResizedBetweenFrames(TerminalDisplay& display, linetrail::testing::PseudoTerminal& pty,
                         RewrappingTerminal& terminal, std::uint64_t before,
                         std::map<int, std::vector<Size>> sizes)
        : display_(display),
          pty_(pty),
          terminal_(terminal),
          before_(before),
          sizes_(std::move(sizes)) {}

    [[nodiscard]] std::chrono::nanoseconds refresh_interval() const override {
        return display_.refresh_interval();
    }
    void present(const graphics::Framebuffer& screen) override {
        display_.present(screen);
        settle();
        if (const auto sizes = sizes_.find(frames_++); sizes != sizes_.end()) {
            for (const auto& [columns, rows] : sizes->second) {
                terminal_.resize(columns, rows);
                pty_.resize({columns, rows, 0, 0});
            }
            ++resizes_;
        }
    }
    void finish(const graphics::Framebuffer& screen) override {
        display_.finish(screen);
        settle();
    }
    [[nodiscard]] int resizes() const { return resizes_; }

  private:
    void settle() {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (terminal_.fed() < before_ + display_.bytes_sent() &&
               std::chrono::steady_clock::now() < end) {
            display_.poll();  // writes what the terminal could not take at once
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_EQ(terminal_.fed(), before_ + display_.bytes_sent())
            << "not all of frame " << frames_;
    }

    TerminalDisplay& display_;
    linetrail::testing::PseudoTerminal& pty_;
    RewrappingTerminal& terminal_;
    std::uint64_t before_;                    // what the shell wrote before the run
    std::map<int, std::vector<Size>> sizes_;  // after which frame
    int frames_ = 0;
    int resizes_ = 0;
};

struct RewrapCase {
    const char* name;
    std::map<int, std::vector<Size>> sizes;
};

void PrintTo(const RewrapCase& c, std::ostream* out) {
    *out << c.name;
}

class Rewrapped : public ::testing::TestWithParam<RewrapCase> {};

TEST_P(Rewrapped, KeepsTheEarlierLinesAboveThePictureAndLeavesNoPieces) {
    constexpr int COLUMNS = 80;
    constexpr int ROWS = 40;
    RewrappingTerminal terminal(COLUMNS, ROWS);
    std::string earlier;
    for (int n = 1; n <= EARLIER; ++n) {
        earlier += "earlier line " + std::to_string(n) + "\r\n";
    }
    (void)terminal.feed(earlier);
    linetrail::testing::PseudoTerminal pty(
        {.columns = COLUMNS, .rows = ROWS}, linetrail::testing::PseudoTerminal::Keep::Nothing,
        [&terminal](std::string_view arrived) { return terminal.feed(arrived); },
        linetrail::testing::Shown::EachArrival);
    // Output as the display writes it: a line feed is not also a carriage return.
    pty.pass_output_as_written();
    char term[] = "TERM=xterm-256color";
    char lang[] = "LANG=C.UTF-8";
    char* environment[] = {term, lang, nullptr};
    CellGrid picture;
    int resizes = 0;
    {
        machine::Machine machine(CLOCK);
        // The model answers at once, on the terminal's side; the budget only bounds a
        // loaded machine's delay.
        TerminalDisplay display(pty.terminal(), DisplaySettings{}, environment,
                                std::chrono::seconds(5));
        ASSERT_EQ(display.traits().mode, TerminalMode::Symbols);
        ASSERT_TRUE(display.traits().reflows);
        ResizedBetweenFrames resized(display, pty, terminal, earlier.size(), GetParam().sizes);
        linetrail::testing::SimulatedClock clock;
        display::Pacer pacer(resized, 400, clock);
        const graphics::Attachment paced(machine.graphics(), pacer);
        (void)machine.run(linetrail::animation::demo_entry);
        resized.finish(machine.graphics().screen());
        picture = display.picture();
        resizes = resized.resizes();
    }
    ASSERT_EQ(resizes, static_cast<int>(GetParam().sizes.size())) << "the run ended first";

    // The final screen, cell by cell: lit where any of its dots is.
    LitMap dots;
    LitResampler().resample(linetrail::testing::run_demo(CLOCK).screen,
                            {picture.columns * DOTS_ACROSS, picture.rows * DOTS_DOWN}, dots);
    std::vector<std::uint8_t> patterns;
    cell_patterns(dots, picture, patterns);

    const std::vector<RewrappingTerminal::Row> lines = terminal.lines();
    std::size_t at = 0;
    while (at < lines.size() && row_text(lines[at]) != earlier_line(1)) {
        ++at;
    }
    ASSERT_LT(at, lines.size()) << "the first earlier line is gone";
    for (int n = 1; n <= EARLIER; ++n, ++at) {
        ASSERT_LT(at, lines.size());
        EXPECT_EQ(row_text(lines[at]), earlier_line(n)) << "line " << at;
    }
    int wrong = 0;
    for (int row = 0; row < picture.rows; ++row, ++at) {
        ASSERT_LT(at, lines.size()) << "the picture ends early";
        const RewrappingTerminal::Row& line = lines[at];
        EXPECT_EQ(line.cells.size(), static_cast<std::size_t>(picture.columns))
            << "picture row " << row << " is not the picture's width";
        for (int column = 0; column < picture.columns; ++column) {
            const auto cell = static_cast<std::size_t>(column);
            const bool lit = cell < line.cells.size() && line.cells[cell].symbol != U' ';
            const bool wanted =
                patterns[static_cast<std::size_t>(row * picture.columns + column)] != 0;
            wrong += lit != wanted ? 1 : 0;
        }
    }
    EXPECT_EQ(wrong, 0) << "cells of the picture not as the final screen";
    EXPECT_EQ(terminal.cursor_line(), at) << "the cursor is not on the row below the picture";
    for (; at < lines.size(); ++at) {
        EXPECT_TRUE(lines[at].cells.empty()) << "something below the picture, line " << at;
    }
}

// 80 x 40: the picture is 80 x 30 (cells twice as tall as wide). Narrowed to 60
// columns its 30 rows become 60, and the top ones go into the history; grown back,
// the terminal brings them back into view.
INSTANTIATE_TEST_SUITE_P(
    Sizes, Rewrapped,
    ::testing::Values(RewrapCase{"narrowed_and_widened", {{10, {{60, 40}}}, {30, {{80, 40}}}}},
                      RewrapCase{"narrowed_twice",
                                 {{10, {{70, 40}}}, {30, {{45, 40}}}, {50, {{80, 40}}}}},
                      // Grown back taller than it started, so that all the rows of the earlier
                      // pictures the history took come back into view, where they can be erased.
                      RewrapCase{"shrunk_then_grown", {{10, {{60, 20}}}, {30, {{80, 60}}}}},
                      RewrapCase{"bursts",
                                 {{10, {{60, 30}, {50, 40}, {70, 25}}},
                                  {30, {{80, 20}, {40, 40}}},
                                  {50, {{75, 40}, {80, 40}}}}}),
    [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace linetrail::terminal
