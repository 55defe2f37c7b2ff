// The window display tried as a person would: on an X server of each test's own
// (Xvfb), its window captured and compared with the screen the program leaves.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <thread>

#include "child_process.h"
#include "demo_run.h"
#include "monitor/phosphor.h"
#include "scratch_folder.h"
#include "x_server.h"

// Xlib last: its macros (None, Status, ...) would clash with the headers above.
// clang-format off
#include <X11/Xlib.h>
#include <X11/Xutil.h>
// clang-format on

namespace linetrail::testing {
namespace {

using namespace std::chrono_literals;

const std::string HOST = LINETRAIL_HOST_EXE;
constexpr std::uint64_t CLOCK = 7;

std::uint32_t packed(monitor::Rgb colour) {
    return (std::uint32_t{colour.r} << 16U) | (std::uint32_t{colour.g} << 8U) | colour.b;
}

// The picture inside `capture`: the rectangle `picture` shows the screen scaled (the
// sampled screen pixel may be the neighbouring row or column, `slack`, and with slack an
// edge between a lit and a dark one may be a blend of the two), in `lit` on black, and
// everything else in the window is black. tests/window/window_scaling_test.cpp holds
// the scaling itself to exact rules. Empty when
// it does; otherwise what is wrong, with the first bad pixel.
std::string picture_differences(const Capture& capture, const graphics::Framebuffer& screen,
                                int left, int top, int width, int height, std::uint32_t lit,
                                int slack) {
    std::ostringstream problems;
    int bad = 0;
    auto report = [&](const std::string& what) {
        if (bad++ == 0) {
            problems << what;
        }
    };
    const auto sx = [&](int x) { return ((x - left) * 2 + 1) * 720 / (2 * width); };
    const auto sy = [&](int y) { return ((y - top) * 2 + 1) * 348 / (2 * height); };
    for (int y = 0; y < capture.height; ++y) {
        for (int x = 0; x < capture.width; ++x) {
            const std::uint32_t pixel = capture.at(x, y);
            const bool inside = x >= left && x < left + width && y >= top && y < top + height;
            // Whether a screen pixel near the sampled one is lit, and one is dark.
            bool near_lit = false;
            bool near_dark = false;
            for (int dy = -slack; inside && dy <= slack; ++dy) {
                for (int dx = -slack; dx <= slack; ++dx) {
                    const bool l = screen.lit(sx(x) + dx, sy(y) + dy);
                    near_lit = near_lit || l;
                    near_dark = near_dark || !l;
                }
            }
            if (pixel != 0 && pixel != lit) {
                // A blend is an edge between a lit and a dark screen pixel (sharp
                // scaling), never anywhere else.
                if (!(inside && slack > 0 && near_lit && near_dark)) {
                    report("window pixel " + std::to_string(x) + "," + std::to_string(y) +
                           " is neither black nor the phosphor colour");
                }
            } else if (pixel == lit && !inside) {
                report("window pixel " + std::to_string(x) + "," + std::to_string(y) +
                       " is lit outside the picture");
            } else if (inside) {
                // Lit exactly when a screen pixel near the sampled one is.
                const bool shown = pixel == lit;
                if ((shown && !near_lit) || (!shown && !near_dark)) {
                    report("window pixel " + std::to_string(x) + "," + std::to_string(y) + " is " +
                           (shown ? "lit" : "dark") + " but screen pixel " + std::to_string(sx(x)) +
                           "," + std::to_string(sy(y)) + " is not");
                }
            }
        }
    }
    // Every lit screen pixel shows somewhere in its part of the picture.
    for (int y = 0; y < 348 && slack == 0; ++y) {
        for (int x = 0; x < 720; ++x) {
            if (screen.lit(x, y) &&
                capture.at(left + x * width / 720, top + y * height / 348) != lit) {
                report("screen pixel " + std::to_string(x) + "," + std::to_string(y) +
                       " is not shown");
            }
        }
    }
    if (bad == 0) {
        return {};
    }
    return std::to_string(bad) + " problems; first: " + problems.str();
}

struct Shown {
    unsigned long window = 0;
    std::string differences = "no window titled linetrail appeared";
};

// Polls the window until `check` passes on its capture or `timeout` passes.
Shown wait_for_picture(XServer& x, const std::function<std::string(const Capture&)>& check,
                       std::chrono::seconds timeout) {
    Shown shown;
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < end) {
        if (const auto window = x.find_window("linetrail")) {
            shown.window = *window;
            if (const auto capture = x.capture(*window)) {
                shown.differences = check(*capture);
                if (shown.differences.empty()) {
                    return shown;
                }
            }
        }
        std::this_thread::sleep_for(100ms);
    }
    return shown;
}

// The host's exit status once it has ended within `timeout`, or nothing.
std::optional<int> exit_status(Child& host, std::chrono::milliseconds timeout) {
    const std::optional<Outcome> outcome = host.wait(timeout);
    return outcome ? std::optional<int>(outcome->status) : std::nullopt;
}

// What the host said on standard error, once it has ended.
std::string errors_of(Child& host) {
    const std::optional<Outcome> outcome = host.wait(0ms);
    return outcome ? outcome->err : "(still running)";
}

class WindowDisplayTest : public ::testing::Test {
  protected:
    // The host with `arguments`, showing its window on the test's server.
    [[nodiscard]] Command host_command(std::initializer_list<std::string> arguments) const {
        Command command({HOST});
        command.arguments.insert(command.arguments.end(), arguments);
        command.set_environment = {x.display_variable()};
        command.unset_environment = {"WAYLAND_DISPLAY"};
        return command;
    }
    XServer x;
    const graphics::Framebuffer screen = run_demo(CLOCK).screen;
};

TEST_F(WindowDisplayTest, SquarePixelsShowTheScreenPixelForPixel) {
    Child host(host_command({"--display", "window", "--clock", std::to_string(CLOCK), "--speed",
                             "max", "--aspect", "square", "--phosphor", "amber"}));
    const auto amber = packed(monitor::lit_colour(monitor::Phosphor::Amber));
    const Shown shown = wait_for_picture(
        x,
        [&](const Capture& c) {
            if (c.width != 720 || c.height != 348) {
                return "window is " + std::to_string(c.width) + "x" + std::to_string(c.height);
            }
            return picture_differences(c, screen, 0, 0, 720, 348, amber, 0);
        },
        30s);
    EXPECT_EQ(shown.differences, "");
    // The window stays after the program ends, until it is closed.
    EXPECT_FALSE(exit_status(host, 500ms)) << "the window did not stay open";
    x.close_window(shown.window);
    EXPECT_EQ(exit_status(host, 10s), 0) << errors_of(host);
}

TEST_F(WindowDisplayTest, MonitorAspectIsFourByThreeAndRefitsWhenResized) {
    Child host(
        host_command({"--display", "window", "--clock", std::to_string(CLOCK), "--speed", "max"}));
    const auto white = packed(monitor::lit_colour(monitor::Phosphor::White));
    Shown shown = wait_for_picture(
        x,
        [&](const Capture& c) {
            if (c.width != 720 || c.height != 540) {
                return "window is " + std::to_string(c.width) + "x" + std::to_string(c.height);
            }
            return picture_differences(c, screen, 0, 0, 720, 540, white, 1);
        },
        30s);
    EXPECT_EQ(shown.differences, "");
    ASSERT_NE(shown.window, 0U);

    // Taller than 4:3: black bands above and below a 500 x 375 picture.
    x.resize(shown.window, 500, 500);
    shown = wait_for_picture(
        x,
        [&](const Capture& c) {
            if (c.width != 500 || c.height != 500) {
                return "window is " + std::to_string(c.width) + "x" + std::to_string(c.height);
            }
            return picture_differences(c, screen, 0, 62, 500, 375, white, 1);
        },
        30s);
    EXPECT_EQ(shown.differences, "");
    x.press_key(shown.window, XK_q);
    EXPECT_EQ(exit_status(host, 10s), 0) << "q did not close the window";
}

TEST_F(WindowDisplayTest, ExitWhenDoneClosesTheWindowAtTheEnd) {
    Child host(host_command({"--display", "window", "--clock", std::to_string(CLOCK), "--speed",
                             "max", "--exit-when-done"}));
    EXPECT_EQ(exit_status(host, 60s), 0) << errors_of(host);
}

TEST_F(WindowDisplayTest, ClosingTheWindowMidRunEndsTheRunAtOnce) {
    const ScratchFolder scratch;
    const auto snapshot = scratch / "closed.png";
    // At 20 steps a second the run would take almost two minutes.
    Child host(host_command({"--display", "window", "--clock", std::to_string(CLOCK), "--speed",
                             "20", "--snapshot", snapshot.string()}));
    // A minute for the window to appear: a deadline that only catches a host that
    // never shows one.
    const auto window = x.wait_for_window("linetrail", 60s);
    ASSERT_TRUE(window) << "no window appeared";
    std::this_thread::sleep_for(500ms);
    x.close_window(*window);
    // The rest of the run would take over a minute and a half. A sanitizer build on a
    // loaded machine has been seen taking 8 s just to show the window, so the close
    // gets a minute: still well short of the run's own end.
    EXPECT_EQ(exit_status(host, 60s), 3)
        << "closing did not end the run with status 3: " << errors_of(host);
    EXPECT_FALSE(std::filesystem::exists(snapshot)) << "a snapshot of an unfinished run";
}

TEST(WindowDisplayWithoutX, FailsWithOneLineBeforeRunning) {
    Command command({HOST, "--display", "window", "--speed", "max"});
    command.unset_environment = {"DISPLAY", "WAYLAND_DISPLAY"};
    const Outcome outcome = run(command, 30s);
    EXPECT_EQ(outcome.status, 1) << describe(outcome);
    const std::string& error = outcome.err;
    EXPECT_TRUE(error.starts_with("linetrail-host: --display window: cannot open a window"))
        << error;
    EXPECT_EQ(error.find('\n'), error.size() - 1) << "not one line: " << error;
}

// A display that cannot be reached is named, so that a wrong DISPLAY shows as such.
TEST(WindowDisplayWithoutX, ADisplayThatCannotBeOpenedIsNamed) {
    Command command({HOST, "--display", "window", "--speed", "max"});
    command.unset_environment = {"WAYLAND_DISPLAY", "SDL_VIDEODRIVER"};
    command.set_environment = {"DISPLAY=:64999"};  // no server takes a number this high
    const Outcome outcome = run(command, 30s);
    EXPECT_EQ(outcome.status, 1) << describe(outcome);
    // Then SDL's own reason, in its words.
    EXPECT_TRUE(
        outcome.err.starts_with("linetrail-host: --display window: cannot open a window: "
                                "cannot connect to the X display ':64999' ("))
        << outcome.err;
    EXPECT_EQ(outcome.err.find('\n'), outcome.err.size() - 1) << "not one line: " << outcome.err;
}

}  // namespace
}  // namespace linetrail::testing
