// What a whole run on the terminal display costs, by mode and terminal size: the
// bytes sent to the terminal and the CPU time of the drawing thread. The run is
// paced at the default speed on a simulated clock, so the display presents exactly
// the frames a watched run would, without the 45 s of waiting; CPU is given as a
// share of one core over the 45 s such a run lasts. The terminal is a
// pseudo-terminal read by a thread of its own, whose time is not counted. Prints a
// table.
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "animation/demo_entry.h"
#include "display/pacer.h"
#include "machine/machine.h"
#include "pseudo_terminal.h"
#include "simulated_clock.h"
#include "terminal/terminal_display.h"

namespace {

using linetrail::display::GraphicsRequest;

// Answers each round of the display's queries (each ends with DA1) with `answer`.
linetrail::testing::Answerer answer_every_round(std::string answer) {
    return [answer = std::move(answer)](std::string_view asked) {
        return asked.find("\x1b[c") != std::string_view::npos ? answer : std::string{};
    };
}

double thread_cpu_seconds() {
    timespec time{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &time);
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_nsec) * 1e-9;
}

// Counts presents on the way to the display.
class CountingDisplay final : public linetrail::display::Display {
  public:
    CountingDisplay(linetrail::display::Display& inner, std::uint64_t& count)
        : inner_(inner), count_(count) {}
    [[nodiscard]] std::chrono::nanoseconds refresh_interval() const override {
        return inner_.refresh_interval();
    }
    void present(const linetrail::graphics::Framebuffer& screen) override {
        ++count_;
        inner_.present(screen);
    }
    void poll() override { inner_.poll(); }
    void finish(const linetrail::graphics::Framebuffer& screen) override { inner_.finish(screen); }

  private:
    linetrail::display::Display& inner_;
    std::uint64_t& count_;
};

// What XTerm 379 as a VT340, foot 1.13 and Konsole answer (their XTSMGRAPHICS
// replies included), and kitty's name.
constexpr const char* XTERM =
    "\x1bP>|XTerm(379)\x1b\\\x1b[?1;0;1024S\x1b[?2;0;1000;1000S\x1b[?63;1;2;4;6;9;15;22c";
constexpr const char* FOOT =
    "\x1bP>|foot(1.13.1)\x1b\\\x1b[?1;0;1024S\x1b[?2;0;10000;10000S\x1b[?62;4;22c";
constexpr const char* KITTY = "\x1b_Gi=31;OK\x1b\\\x1bP>|kitty(0.26.5)\x1b\\\x1b[?62;c";
// Konsole 22.12: OK to the kitty query (which it does not keep), and sixels.
constexpr const char* KONSOLE =
    "\x1b_Gi=31;OK\x1b\\\x1bP>|Konsole 22.12.3\x1b\\\x1b[?1;0;256S\x1b[?2;0;16384;16384S"
    "\x1b[?62;1;4c";

struct Case {
    const char* mode;
    const char* answer;
    GraphicsRequest request;
    int columns;
    int rows;
    int cell_width;
    int cell_height;
};

std::string described(const linetrail::terminal::TerminalDisplay& display) {
    using linetrail::terminal::ImageUpdates;
    using linetrail::terminal::TerminalMode;
    const auto& traits = display.traits();
    if (traits.mode != TerminalMode::Sixels && traits.mode != TerminalMode::Kitty) {
        return "text";
    }
    std::string text = traits.mode == TerminalMode::Sixels ? "sixel " : "kitty ";
    switch (traits.updates) {
        case ImageUpdates::Whole:
            text += "whole";
            break;
        case ImageUpdates::ChangedCells:
            text += "cells";
            break;
        case ImageUpdates::ChangedPixels:
            text += "pixels";
            break;
        case ImageUpdates::InPlace:
            text += "in place";
            break;
    }
    const auto cell = traits.cell.value_or(linetrail::graphics::Size{});
    return text + ", " + std::to_string(display.picture().columns * cell.width) + " x " +
           std::to_string(display.picture().rows * cell.height) + " px, image " +
           std::to_string(display.image().width) + " x " + std::to_string(display.image().height);
}

}  // namespace

int main(int argc, char** argv) {
    // Only the modes named on the command line ("kitty", "sixel foot"), when any are.
    const std::vector<std::string> only(argv + 1, argv + argc);
    // Each mode at 80 x 24, 160 x 50 and 300 x 90 cells. Sixels: in a terminal not
    // known to draw an image over the pixels of the last and silent about its limit
    // (whole cells painted, within 1000 x 1000), in foot (whole cells, its own limit)
    // in XTerm (changed pixels only, within its 1000 x 1000) and in Konsole (whole cells,
    // in whole sixels).
    const std::vector<Case> cases{
        {"braille", "", GraphicsRequest::Braille, 80, 24, 0, 0},
        {"braille", "", GraphicsRequest::Braille, 160, 50, 0, 0},
        {"braille", "", GraphicsRequest::Braille, 300, 90, 0, 0},
        {"sixel", "", GraphicsRequest::Sixel, 80, 24, 10, 20},
        {"sixel", "", GraphicsRequest::Sixel, 160, 50, 8, 16},
        {"sixel", "", GraphicsRequest::Sixel, 300, 90, 8, 16},
        {"sixel foot", FOOT, GraphicsRequest::Auto, 80, 24, 10, 20},
        {"sixel foot", FOOT, GraphicsRequest::Auto, 160, 50, 8, 16},
        {"sixel foot", FOOT, GraphicsRequest::Auto, 300, 90, 8, 16},
        {"sixel xterm", XTERM, GraphicsRequest::Auto, 80, 24, 10, 20},
        {"sixel xterm", XTERM, GraphicsRequest::Auto, 160, 50, 6, 13},
        {"sixel xterm", XTERM, GraphicsRequest::Auto, 300, 90, 6, 13},
        {"sixel konsole", KONSOLE, GraphicsRequest::Auto, 80, 24, 8, 17},
        {"sixel konsole", KONSOLE, GraphicsRequest::Auto, 160, 50, 8, 17},
        {"sixel konsole", KONSOLE, GraphicsRequest::Auto, 300, 90, 8, 17},
        {"kitty", KITTY, GraphicsRequest::Auto, 80, 24, 10, 20},
        {"kitty", KITTY, GraphicsRequest::Auto, 160, 50, 8, 16},
        {"kitty", KITTY, GraphicsRequest::Auto, 300, 90, 8, 16},
    };
    std::printf("%-13s %9s %7s %7s %12s %10s\n", "mode", "cells", "cell px", "frames", "MB a run",
                "CPU");
    for (const Case& c : cases) {
        if (!only.empty() && std::find(only.begin(), only.end(), c.mode) == only.end()) {
            continue;
        }
        std::string term = "TERM=xterm-256color";
        std::string colour = "COLORTERM=truecolor";
        std::string lang = "LANG=C.UTF-8";
        std::array<char*, 4> environment{term.data(), colour.data(), lang.data(), nullptr};
        // Output thrown away as a terminal takes it; the display's query answered as the
        // case says.
        linetrail::testing::PseudoTerminal pty({.columns = c.columns,
                                                .rows = c.rows,
                                                .cell_width = c.cell_width,
                                                .cell_height = c.cell_height},
                                               linetrail::testing::PseudoTerminal::Keep::Nothing,
                                               answer_every_round(c.answer));
        linetrail::testing::SimulatedClock clock;
        std::uint64_t bytes = 0;
        double cpu = 0;
        std::uint64_t frames = 0;
        std::string shown;  // what the display chose, to show the case is the one meant
        {
            linetrail::machine::Machine machine(5);
            linetrail::terminal::TerminalDisplay display(
                pty.terminal(), linetrail::display::DisplaySettings{.terminal_graphics = c.request},
                environment.data());
            CountingDisplay counting(display, frames);
            linetrail::display::Pacer pacer(counting, linetrail::pace::DEFAULT_STEPS_PER_SECOND,
                                            clock);
            const linetrail::graphics::Attachment paced(machine.graphics(), pacer);
            const double started = thread_cpu_seconds();
            (void)machine.run(linetrail::animation::demo_entry);
            display.finish(machine.graphics().screen());
            cpu = thread_cpu_seconds() - started;
            bytes = display.bytes_sent();
            shown = described(display);
            const double run_seconds =
                static_cast<double>(pacer.steps()) / linetrail::pace::DEFAULT_STEPS_PER_SECOND;
            cpu /= run_seconds;
        }
        const std::string cells = std::to_string(c.columns) + "x" + std::to_string(c.rows);
        const std::string cell =
            c.cell_width > 0 ? std::to_string(c.cell_width) + "x" + std::to_string(c.cell_height)
                             : "-";
        std::printf("%-13s %9s %7s %7llu %12.2f %9.1f%%  %s\n", c.mode, cells.c_str(), cell.c_str(),
                    static_cast<unsigned long long>(frames), static_cast<double>(bytes) / 1e6,
                    cpu * 100, shown.c_str());
    }
    return 0;
}
