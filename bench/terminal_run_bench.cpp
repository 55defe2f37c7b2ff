// What a whole run on the terminal display costs, by mode and terminal size: the
// bytes sent to the terminal and the CPU time of the drawing thread. The run is
// paced at the default speed on a simulated clock, so the display presents exactly
// the frames a watched run would, without the 45 s of waiting; CPU is given as a
// share of one core over the 45 s such a run lasts. The terminal is a
// pseudo-terminal read by a thread of its own, whose time is not counted. Prints a
// table.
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

constexpr const char* XTERM = "\x1bP>|XTerm(379)\x1b\\\x1b[?63;1;2;4;6;9;15;22c";

struct Case {
    const char* mode;
    const char* answer;
    GraphicsRequest request;
    int columns;
    int rows;
    int cell_width;
    int cell_height;
};

}  // namespace

int main() {
    const std::vector<Case> cases{
        {"braille", "", GraphicsRequest::Braille, 80, 24, 0, 0},
        {"braille", "", GraphicsRequest::Braille, 240, 67, 0, 0},
        {"ascii", "", GraphicsRequest::Ascii, 240, 67, 0, 0},
        // Sixels in a terminal not known to draw an image over the pixels of the last
        // (whole cells painted), and in XTerm, which does (changed pixels only).
        {"sixel", "", GraphicsRequest::Sixel, 80, 24, 10, 20},
        {"sixel", "", GraphicsRequest::Sixel, 240, 67, 8, 16},
        {"sixel xterm", XTERM, GraphicsRequest::Sixel, 80, 24, 10, 20},
        {"sixel xterm", XTERM, GraphicsRequest::Sixel, 240, 67, 8, 16},
        {"kitty", "", GraphicsRequest::Kitty, 80, 24, 10, 20},
        {"kitty", "", GraphicsRequest::Kitty, 240, 67, 8, 16},
    };
    std::printf("%-12s %9s %7s %7s %12s %10s\n", "mode", "cells", "cell px", "frames", "MB a run",
                "CPU");
    for (const Case& c : cases) {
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
                                               linetrail::testing::answer_once("\x1b[c", c.answer));
        linetrail::testing::SimulatedClock clock;
        std::uint64_t bytes = 0;
        double cpu = 0;
        std::uint64_t frames = 0;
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
            const double run_seconds =
                static_cast<double>(pacer.steps()) / linetrail::pace::DEFAULT_STEPS_PER_SECOND;
            cpu /= run_seconds;
        }
        const std::string cells = std::to_string(c.columns) + "x" + std::to_string(c.rows);
        const std::string cell =
            c.cell_width > 0 ? std::to_string(c.cell_width) + "x" + std::to_string(c.cell_height)
                             : "-";
        std::printf("%-12s %9s %7s %7llu %12.2f %9.1f%%\n", c.mode, cells.c_str(), cell.c_str(),
                    static_cast<unsigned long long>(frames), static_cast<double>(bytes) / 1e6,
                    cpu * 100);
    }
    return 0;
}
