// The terminal display in real terminal emulators, each on an X server of its own:
// xterm as a VT340 (sixel) and as it starts by default (text, black on white),
// mlterm (sixel) and kitty (its graphics protocol), each on a light background. The
// window is captured once the run has ended and compared with the final screen by
// this rule:
//   * the picture is the rectangle of the rows and columns of the window in which
//     most pixels are not the terminal's background (the picture's own black and its
//     lit dots; the prompt's text and the cursor below it are too few to count);
//   * a pixel is lit when it is near the phosphor's colour;
//   * divided into tiles of 1/40 of its width and 1/30 of its height, every tile in
//     which the final screen, resampled to the rectangle, has lit pixels shows lit
//     pixels in it or in a tile next to it, and every tile that shows lit pixels has
//     them in the final screen in it or next to it (symbols place their dots within
//     a cell, images place them exactly);
//   * for images, also: at most 1 % of the rectangle's pixels differ from the
//     resampled final screen.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "demo_run.h"
#include "machine_needs.h"
#include "scratch_folder.h"
#include "terminal/cell_fit.h"
#include "terminal/lit_map.h"
#include "x_server.h"

namespace linetrail::terminal {
namespace {

using namespace std::chrono_literals;

constexpr std::uint64_t CLOCK = 11;
constexpr int TILES_ACROSS = 40;
constexpr int TILES_DOWN = 30;
constexpr double LARGEST_IMAGE_MISMATCH = 0.01;

bool near_phosphor(std::uint32_t pixel) {
    const auto r = static_cast<int>((pixel >> 16U) & 0xFFU);
    const auto g = static_cast<int>((pixel >> 8U) & 0xFFU);
    const auto b = static_cast<int>(pixel & 0xFFU);
    return g > 150 && r < 150 && b < 180;  // green phosphor: 0x33ff66
}

struct Rect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// The rows and columns in which most pixels are not the background's (the colour of
// the window's bottom right corner).
Rect picture_rect(const linetrail::testing::Capture& capture) {
    const std::uint32_t background = capture.at(capture.width - 1, capture.height - 1);
    const auto busy = [&](int x, int y) { return capture.at(x, y) != background; };
    std::vector<int> rows;
    for (int y = 0; y < capture.height; ++y) {
        int n = 0;
        for (int x = 0; x < capture.width; ++x) {
            n += busy(x, y) ? 1 : 0;
        }
        if (n > capture.width / 3) {
            rows.push_back(y);
        }
    }
    if (rows.empty()) {
        return {};
    }
    Rect rect{capture.width, rows.front(), 0, rows.back() - rows.front() + 1};
    int right = -1;
    for (int x = 0; x < capture.width; ++x) {
        int n = 0;
        for (int y = rect.y; y < rect.y + rect.height; ++y) {
            n += busy(x, y) ? 1 : 0;
        }
        if (n > rect.height / 2) {
            rect.x = std::min(rect.x, x);
            right = x;
        }
    }
    rect.width = right - rect.x + 1;
    return rect;
}

// Empty when the capture shows the final screen by the rule above.
std::string compare(const linetrail::testing::Capture& capture, bool image) {
    const Rect rect = picture_rect(capture);
    if (rect.width < 100 || rect.height < 100) {
        return "no picture in the window (" + std::to_string(rect.width) + " x " +
               std::to_string(rect.height) + ")";
    }
    LitMap expected;
    LitResampler().resample(linetrail::testing::run_demo(CLOCK).screen, {rect.width, rect.height},
                            expected);
    const auto lit = [&](int x, int y) {
        return near_phosphor(capture.at(rect.x + x, rect.y + y));
    };
    std::vector<int> shown(TILES_ACROSS * TILES_DOWN, 0);
    std::vector<int> wanted(TILES_ACROSS * TILES_DOWN, 0);
    int differing = 0;
    for (int y = 0; y < rect.height; ++y) {
        for (int x = 0; x < rect.width; ++x) {
            const int tile =
                (y * TILES_DOWN / rect.height) * TILES_ACROSS + x * TILES_ACROSS / rect.width;
            shown[static_cast<std::size_t>(tile)] += lit(x, y) ? 1 : 0;
            wanted[static_cast<std::size_t>(tile)] += expected.lit(x, y) ? 1 : 0;
            differing += lit(x, y) != expected.lit(x, y) ? 1 : 0;
        }
    }
    // Whether a tile or one next to it has pixels in `counts`.
    const auto near = [](const std::vector<int>& counts, int tx, int ty) {
        for (int y = std::max(ty - 1, 0); y <= std::min(ty + 1, TILES_DOWN - 1); ++y) {
            for (int x = std::max(tx - 1, 0); x <= std::min(tx + 1, TILES_ACROSS - 1); ++x) {
                if (counts[static_cast<std::size_t>(y * TILES_ACROSS + x)] > 0) {
                    return true;
                }
            }
        }
        return false;
    };
    std::ostringstream problems;
    for (int ty = 0; ty < TILES_DOWN; ++ty) {
        for (int tx = 0; tx < TILES_ACROSS; ++tx) {
            const auto at = static_cast<std::size_t>(ty * TILES_ACROSS + tx);
            if (wanted[at] > 0 && !near(shown, tx, ty)) {
                problems << " tile " << tx << "," << ty << " dark";
            }
            if (shown[at] > 0 && !near(wanted, tx, ty)) {
                problems << " tile " << tx << "," << ty << " lit";
            }
        }
    }
    const double mismatch = static_cast<double>(differing) / (rect.width * rect.height);
    if (image && mismatch > LARGEST_IMAGE_MISMATCH) {
        problems << " " << mismatch * 100 << " % of the pixels differ";
    }
    return problems.str();
}

struct Emulator {
    const char* name;
    std::vector<std::string> command;  // before the shell command; TITLE is replaced
    std::vector<std::string> environment;
    bool image;
    // The program and the font it draws text with, which its package does not bring.
    std::vector<linetrail::testing::MachineNeed> needs;
};

// xterm's default font, "fixed" at 6x13 in ISO 10646: the one with Braille.
const linetrail::testing::MachineNeed XTERM_FONT{"/usr/share/fonts/X11/misc/6x13.pcf.gz",
                                                 "xfonts-base"};

// gtest names a case by this, instead of a dump of its bytes.
void PrintTo(const Emulator& emulator, std::ostream* out) {
    *out << emulator.name;
}

class TerminalEmulator : public ::testing::TestWithParam<Emulator> {};

TEST_P(TerminalEmulator, ShowsTheFinalScreen) {
    const Emulator& emulator = GetParam();
    if (const std::string missing = linetrail::testing::missing_from_machine(emulator.needs);
        !missing.empty()) {
        GTEST_FAIL() << missing;
    }
    linetrail::testing::XServer x(1280, 1024);
    const linetrail::testing::ScratchFolder scratch;
    const std::string status = (scratch.path() / "status").string();
    const std::string title = std::string("linetrail-test-") + emulator.name;
    std::vector<std::string> arguments;
    for (const std::string& part : emulator.command) {
        arguments.push_back(part == "TITLE" ? title : part);
    }
    arguments.insert(arguments.end(),
                     {"sh", "-c",
                      "seq 1 40; " + std::string(LINETRAIL_HOST_EXE) +
                          " --display terminal --clock " + std::to_string(CLOCK) +
                          " --speed 3000 --phosphor green; echo $? > " + status + "; sleep 120"});
    linetrail::testing::Command command(arguments);
    command.set_environment = emulator.environment;
    command.set_environment.push_back(x.display_variable());
    command.set_environment.emplace_back("LANG=C.UTF-8");
    command.stdout_stream = linetrail::testing::Stream::null();
    command.stderr_stream = linetrail::testing::Stream::null();
    linetrail::testing::Child terminal(command);

    const auto end = std::chrono::steady_clock::now() + 240s;
    while (std::chrono::steady_clock::now() < end && !std::ifstream(status).good()) {
        std::this_thread::sleep_for(100ms);
    }
    ASSERT_TRUE(std::ifstream(status).good()) << "the run did not end";
    std::string text;
    std::getline(std::ifstream(status), text);
    EXPECT_EQ(text, "0");
    // The final frame is written before the status; give the terminal a moment to
    // draw it, and compare until it does.
    std::string differences = "no window titled " + title;
    for (int attempt = 0; attempt < 60 && !differences.empty(); ++attempt) {
        std::this_thread::sleep_for(500ms);
        if (const auto window = x.find_window(title)) {
            if (const auto capture = x.capture(*window)) {
                differences = compare(*capture, emulator.image);
            }
        }
    }
    EXPECT_EQ(differences, "");
}

INSTANTIATE_TEST_SUITE_P(
    Emulators, TerminalEmulator,
    ::testing::Values(
        Emulator{"xterm_vt340",
                 {"xterm", "-T", "TITLE", "-geometry", "100x30+0+0", "-ti", "vt340", "-e"},
                 {},
                 true,
                 {{"xterm", "xterm"}, XTERM_FONT}},
        Emulator{"xterm",
                 {"xterm", "-T", "TITLE", "-geometry", "100x30+0+0", "-e"},
                 {},
                 false,
                 {{"xterm", "xterm"}, XTERM_FONT}},
        Emulator{"mlterm",
                 {"mlterm", "--title", "TITLE", "-g", "100x30+0+0", "-e"},
                 {},
                 true,
                 {{"mlterm", "mlterm"}}},
        Emulator{"kitty",
                 {"kitty", "--title", "TITLE", "-o", "background=#ffffff", "-o",
                  "foreground=#000000", "-o", "remember_window_size=no", "-o",
                  "initial_window_width=100c", "-o", "initial_window_height=30c"},
                 {"LIBGL_ALWAYS_SOFTWARE=1"},
                 true,
                 {{"kitty", "kitty"},
                  {"/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf", "fonts-dejavu-core"}}}),
    [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace linetrail::terminal
