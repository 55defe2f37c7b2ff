// The window looks like the monitor at any size: captures of the window at several
// sizes, and over the whole display, held against the final screen by the picture
// rules (tests/support/picture_rules.h), on an X server of the test's own with no
// window manager.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include "child_process.h"
#include "demo_run.h"
#include "picture_rules.h"
#include "x_server.h"

// Xlib last: its macros (None, Status, ...) would clash with the headers above.
// clang-format off
#include <X11/Xlib.h>
#include <X11/keysym.h>
// clang-format on

namespace linetrail::testing {
namespace {

using namespace std::chrono_literals;

// Passed both to the windowed program and to run_demo, so the live window and the reference screen
// come from the same clock value. Changing it in one place only would make the pictures differ.
constexpr std::uint64_t CLOCK = 7;
constexpr int SCREEN_WIDTH = 1280;
constexpr int SCREEN_HEIGHT = 1024;

class WindowScaling : public ::testing::Test {
  protected:
    std::unique_ptr<Child> start_window(std::vector<std::string> extra = {}) {
        std::vector<std::string> arguments{LINETRAIL_HOST_EXE,    "--display", "window", "--clock",
                                           std::to_string(CLOCK), "--speed",   "max"};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        Command command(arguments);
        command.set_environment = {server_.display_variable(), "SDL_VIDEODRIVER=x11"};
        command.unset_environment = {"WAYLAND_DISPLAY"};
        return std::make_unique<Child>(command);
    }

    // The program's window, titled as the program is. A minute: a deadline that only
    // catches a window that never comes, as a sanitizer build on a busy machine can take
    // many seconds to show one.
    std::optional<unsigned long> find_window() { return server_.wait_for_window("linetrail", 60s); }

    // Waits until the window is `width` x `height` and shows the final screen by the
    // picture rules; the last failure when it never does.
    ::testing::AssertionResult eventually_shows_final(Window window, int width, int height) {
        return eventually_captured(server_, window, [&](const Capture& capture) {
            if (capture.width != width || capture.height != height) {
                return ::testing::AssertionFailure()
                       << "the window is " << capture.width << "x" << capture.height << ", not "
                       << width << "x" << height;
            }
            return shows_screen(capture, final_.screen, monitor::Aspect::Monitor);
        });
    }

    XServer server_{SCREEN_WIDTH, SCREEN_HEIGHT};
    DemoRun final_ = run_demo(CLOCK);
};

TEST_F(WindowScaling, AtEverySizeRowsAreEquallyTallAndNoLitPixelIsLost) {
    const auto host = start_window();
    const auto window = find_window();
    ASSERT_TRUE(window) << "no window appeared";
    EXPECT_TRUE(eventually_shows_final(*window, 720, 540)) << "as it opens";
    // The first two sizes keep the 4:3 shape of 720x540, larger and smaller; 1000x500 is wider and
    // 300x600 taller.
    for (const auto& [width, height] :
         {std::pair{1024, 768}, std::pair{400, 300}, std::pair{1000, 500}, std::pair{300, 600}}) {
        server_.resize(*window, width, height);
        EXPECT_TRUE(eventually_shows_final(*window, width, height)) << width << "x" << height;
    }
}

TEST_F(WindowScaling, FullscreenWithoutAWindowManagerCoversTheDisplayAndFTogglesIt) {
    const auto host = start_window({"--fullscreen"});
    const auto window = find_window();
    ASSERT_TRUE(window) << "no window appeared";
    EXPECT_TRUE(eventually_shows_final(*window, SCREEN_WIDTH, SCREEN_HEIGHT));
    server_.press_key(*window, XK_f);
    EXPECT_TRUE(eventually_shows_final(*window, 720, 540)) << "f did not leave fullscreen";
    server_.press_key(*window, XK_F11);
    EXPECT_TRUE(eventually_shows_final(*window, SCREEN_WIDTH, SCREEN_HEIGHT))
        << "F11 did not go fullscreen";
    server_.press_key(*window, XK_q);
    const auto ended = host->wait(60s);
    ASSERT_TRUE(ended.has_value());
    EXPECT_EQ(ended->status, 0) << describe(*ended);
}

}  // namespace
}  // namespace linetrail::testing
