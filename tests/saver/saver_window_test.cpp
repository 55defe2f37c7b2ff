// linetrail-host --screensaver drawing into X windows it does not own, tried as a
// screensaver host would: on an X server of its own, in a window the test makes,
// read back and held against the final screen; and what it does when the window, the
// id or the server is bad.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <thread>

#include "child_process.h"
#include "demo_run.h"
#include "picture_rules.h"
#include "text.h"
#include "x_server.h"

namespace linetrail::testing {
namespace {

using namespace std::chrono_literals;

constexpr std::uint64_t CLOCK = 7;

std::string hex(unsigned long id) {
    std::array<char, 32> text{};
    std::snprintf(text.data(), text.size(), "0x%lx", id);
    return text.data();
}

class SaverWindow : public ::testing::Test {
  protected:
    // The saver on `window` (by id), the clock fixed so every run is the same one,
    // unpaced, and its final screen held far longer than the test.
    std::unique_ptr<Child> start_saver(unsigned long window, std::vector<std::string> extra = {}) {
        std::vector<std::string> arguments{
            LINETRAIL_HOST_EXE,    "--screensaver", "--window-id", hex(window), "--clock",
            std::to_string(CLOCK), "--speed",       "max",         "--pause",   "600"};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        Command command(arguments);
        command.set_environment = {server_.display_variable()};
        command.unset_environment = {"XSCREENSAVER_WINDOW"};
        return std::make_unique<Child>(command);
    }

    // Waits until the window shows the final screen by the picture rules; the last
    // failure when it never does.
    ::testing::AssertionResult eventually_shows_final(unsigned long window,
                                                      monitor::Aspect aspect) {
        ::testing::AssertionResult last = ::testing::AssertionFailure() << "no capture";
        // Generous for a sanitizer build on a busy machine; a quiet one takes well under
        // a second.
        for (const auto until = std::chrono::steady_clock::now() + 60s;
             std::chrono::steady_clock::now() < until; std::this_thread::sleep_for(100ms)) {
            const auto capture = server_.capture(window);
            if (!capture) {
                continue;
            }
            last = shows_screen(*capture, final_.screen, aspect);
            if (last) {
                return last;
            }
        }
        return last;
    }

    XServer server_{1280, 1024};
    DemoRun final_ = run_demo(CLOCK);
};

// The window's size, and the sizes at which the picture is larger than the screen
// (sharp), the same width (1:1 across), and smaller (every lit pixel kept).
class SaverWindowSizes : public SaverWindow,
                         public ::testing::WithParamInterface<std::pair<int, int>> {};

TEST_P(SaverWindowSizes, DrawsTheFinalScreenInTheWindowAndOpensNoOther) {
    const auto [width, height] = GetParam();
    const unsigned long window = server_.create_window(width, height);
    const auto before = server_.top_level_windows();
    const auto saver = start_saver(window);
    EXPECT_TRUE(eventually_shows_final(window, monitor::Aspect::Monitor));
    EXPECT_EQ(server_.top_level_windows(), before) << "the saver made a window of its own";
    EXPECT_FALSE(saver->wait(0ms).has_value()) << "the saver ended on its own";
}

INSTANTIATE_TEST_SUITE_P(Sizes, SaverWindowSizes,
                         ::testing::Values(std::pair{720, 540}, std::pair{1024, 768},
                                           std::pair{400, 300}, std::pair{1280, 500}),
                         [](const auto& param) {
                             return std::to_string(param.param.first) + "x" +
                                    std::to_string(param.param.second);
                         });

TEST_F(SaverWindow, FollowsTheOwnersResizesAndSquarePixels) {
    const unsigned long window = server_.create_window(400, 300);
    const auto saver = start_saver(window, {"--aspect", "square"});
    ASSERT_TRUE(eventually_shows_final(window, monitor::Aspect::Square));
    server_.resize(window, 1000, 700);
    EXPECT_TRUE(eventually_shows_final(window, monitor::Aspect::Square));
    server_.resize(window, 300, 500);
    EXPECT_TRUE(eventually_shows_final(window, monitor::Aspect::Square));
}

TEST_F(SaverWindow, EndsByTheSignalItIsSent) {
    for (const int signal : {SIGTERM, SIGINT}) {
        const unsigned long window = server_.create_window(320, 240);
        const auto saver = start_saver(window);
        ASSERT_TRUE(eventually_shows_final(window, monitor::Aspect::Monitor));
        saver->send_signal(signal);
        const auto ended = saver->wait(2s);
        ASSERT_TRUE(ended.has_value()) << "still running after signal " << signal;
        EXPECT_EQ(ended->signal, signal) << describe(*ended);
        EXPECT_EQ(ended->err, "");
        server_.destroy(window);
    }
}

// One line on standard error and status 1, promptly: a screensaver host must never
// wait on a hack that has nothing to draw on.
void expect_one_line_failure(Child& saver, const std::string& start) {
    const auto ended = saver.wait(5s);
    ASSERT_TRUE(ended.has_value()) << "still running";
    EXPECT_EQ(ended->status, 1) << describe(*ended);
    EXPECT_EQ(lines_of(ended->err).size(), 1U) << ended->err;
    EXPECT_TRUE(ended->err.starts_with(start)) << ended->err;
}

TEST_F(SaverWindow, AWindowThatDoesNotExistIsOneLine) {
    const unsigned long window = server_.create_window(100, 100);
    server_.destroy(window);
    const auto saver = start_saver(window);
    expect_one_line_failure(*saver, "linetrail-host: cannot draw in window " + hex(window) +
                                        ": there is no such window");
}

TEST_F(SaverWindow, AWindowThatGoesAwayIsOneLine) {
    const unsigned long window = server_.create_window(320, 240);
    const auto saver = start_saver(window);
    ASSERT_TRUE(eventually_shows_final(window, monitor::Aspect::Monitor));
    server_.destroy(window);
    expect_one_line_failure(*saver, "linetrail-host: the window " + hex(window) + " went away");
}

TEST_F(SaverWindow, AServerThatGoesAwayIsOneLine) {
    const unsigned long window = server_.create_window(320, 240);
    const auto saver = start_saver(window);
    ASSERT_TRUE(eventually_shows_final(window, monitor::Aspect::Monitor));
    server_.kill_server();
    expect_one_line_failure(*saver, "linetrail-host: lost the connection to the X server");
}

TEST_F(SaverWindow, XscreensaverWindowIsTheWindowToDrawIn) {
    const unsigned long window = server_.create_window(640, 480);
    const auto before = server_.top_level_windows();
    // As a screensaver host starts a hack: the window in the environment, and the
    // hack's own name and single-dash options.
    const std::string hack =
        (std::filesystem::path(LINETRAIL_HOST_EXE).parent_path() / "linetrail-saver").string();
    Command command(
        {hack, "-root", "-clock", std::to_string(CLOCK), "-speed", "max", "-pause", "600"});
    command.set_environment = {server_.display_variable(), "XSCREENSAVER_WINDOW=" + hex(window)};
    Child saver(command);
    EXPECT_TRUE(eventually_shows_final(window, monitor::Aspect::Monitor));
    EXPECT_EQ(server_.top_level_windows(), before);
    EXPECT_FALSE(saver.wait(0ms).has_value()) << "the saver ended on its own";
}

TEST_F(SaverWindow, APreviewsWindowIdWinsOverRoot) {
    const unsigned long window = server_.create_window(320, 240);
    // As xscreensaver's settings preview a hack: --window-id added to the command its
    // settings file gives, which asks for the root.
    const std::string hack =
        (std::filesystem::path(LINETRAIL_HOST_EXE).parent_path() / "linetrail-saver").string();
    Command command({hack, "-root", "-clock", std::to_string(CLOCK), "-speed", "max", "-pause",
                     "600", "-window-id", hex(window)});
    command.set_environment = {server_.display_variable()};
    command.unset_environment = {"XSCREENSAVER_WINDOW"};
    Child saver(command);
    EXPECT_TRUE(eventually_shows_final(window, monitor::Aspect::Monitor));
    EXPECT_FALSE(saver.wait(0ms).has_value()) << "the saver ended on its own";
}

}  // namespace
}  // namespace linetrail::testing
