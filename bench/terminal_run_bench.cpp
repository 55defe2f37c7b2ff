// What a whole run on the terminal display costs, by mode and terminal size: the
// bytes sent to the terminal and the CPU time of the drawing thread. The run is
// paced at the default speed on a simulated clock, so the display presents exactly
// the frames a watched run would, without the 45 s of waiting; CPU is given as a
// share of one core over the 45 s such a run lasts. The terminal is a
// pseudo-terminal read by a thread of its own, whose time is not counted. Prints a
// table.
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "animation/demo_entry.h"
#include "display/pacer.h"
#include "machine/machine.h"
#include "terminal/terminal_display.h"

namespace {

using linetrail::display::GraphicsRequest;

// A pseudo-terminal of a given size whose output is thrown away; it answers the
// display's queries with `answer`, if any.
class CountingPty {
  public:
    CountingPty(int columns, int rows, int cell_width, int cell_height, std::string answer)
        : answer_(std::move(answer)) {
        winsize size{};
        size.ws_col = static_cast<unsigned short>(columns);
        size.ws_row = static_cast<unsigned short>(rows);
        size.ws_xpixel = static_cast<unsigned short>(columns * cell_width);
        size.ws_ypixel = static_cast<unsigned short>(rows * cell_height);
        ::openpty(&controller_, &terminal_, nullptr, nullptr, &size);
        reader_ = std::thread([this] {
            std::array<char, 65536> buffer{};
            bool answered = answer_.empty();
            for (ssize_t got = 0; (got = ::read(controller_, buffer.data(), buffer.size())) > 0;) {
                const std::string_view chunk(buffer.data(), static_cast<std::size_t>(got));
                if (!answered && chunk.find("\x1b[c") != std::string_view::npos) {
                    (void)::write(controller_, answer_.data(), answer_.size());
                    answered = true;
                }
            }
        });
    }
    ~CountingPty() {
        ::close(terminal_);
        reader_.join();
        ::close(controller_);
    }
    CountingPty(const CountingPty&) = delete;
    CountingPty& operator=(const CountingPty&) = delete;
    CountingPty(CountingPty&&) = delete;
    CountingPty& operator=(CountingPty&&) = delete;
    [[nodiscard]] int terminal() const { return terminal_; }

  private:
    int controller_ = -1;
    int terminal_ = -1;
    std::string answer_;
    std::thread reader_;
};

// Time that passes only when waited for.
class SimulatedClock final : public linetrail::display::PaceClock {
  public:
    TimePoint now() override { return now_; }
    void sleep_until(TimePoint when) override { now_ = std::max(now_, when); }

  private:
    TimePoint now_{};
};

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
        CountingPty pty(c.columns, c.rows, c.cell_width, c.cell_height, c.answer);
        SimulatedClock clock;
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
