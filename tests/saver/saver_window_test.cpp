// linetrail-host --screensaver drawing into X windows it does not own, tried as a
// screensaver host would: on an X server of its own, in a window the test makes,
// read back and held against the final screen; and what it does when the window, the
// id or the server is bad.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "child_process.h"
#include "demo_run.h"
#include "graphics/framebuffer.h"
#include "graphics/line_rasteriser.h"
#include "monitor/picture_scale.h"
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
        return eventually_captured(server_, window, [&](const Capture& capture) {
            return shows_screen(capture, final_.screen, aspect);
        });
    }

    // The same for the part of a `size` window placed at `where` on the X server's
    // screen that lies on it.
    ::testing::AssertionResult eventually_shows_final_on_screen(unsigned long window,
                                                                graphics::Rect where) {
        const graphics::Rect seen = graphics::intersected(
            {0, 0, where.width, where.height}, {-where.x, -where.y, SCREEN.width, SCREEN.height});
        return eventually([&]() -> std::optional<::testing::AssertionResult> {
            const auto capture = server_.capture(window, seen);
            if (!capture) {
                return std::nullopt;
            }
            return shows_screen_in_part(*capture, seen, where.size(), final_.screen,
                                        monitor::Aspect::Monitor);
        });
    }

    static constexpr graphics::Size SCREEN{1280, 1024};

    XServer server_{SCREEN.width, SCREEN.height};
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

// The most memory the process has held, in KiB (VmHWM); 0 when it cannot be read.
std::int64_t peak_resident_kib(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with("VmHWM:")) {
            return std::stoll(line.substr(6));
        }
    }
    return 0;
}

// Where in a picture at `picture` (window coordinates) the middle of screen pixel
// `lit` falls.
graphics::Point in_picture(graphics::Point lit, graphics::Rect picture) {
    const auto along = [](int i, int targets, int sources) {
        return static_cast<int>((std::int64_t{2 * i + 1} * targets) / (2 * sources));
    };
    return {picture.x + along(lit.x, picture.width, graphics::Framebuffer::WIDTH),
            picture.y + along(lit.y, picture.height, graphics::Framebuffer::HEIGHT)};
}

// The screen's lit pixels nearest each of its edges (top, left, bottom, right): where
// a picture left black, or drawn in the wrong place, breaks the rules.
std::vector<graphics::Point> lit_nearest_each_edge(const graphics::Framebuffer& screen) {
    std::vector<graphics::Point> lit;
    for (int y = 0; y < graphics::Framebuffer::HEIGHT; ++y) {
        for (int x = 0; x < graphics::Framebuffer::WIDTH; ++x) {
            if (screen.lit(x, y)) {
                lit.push_back({x, y});
            }
        }
    }
    if (lit.empty()) {
        return lit;
    }
    const auto nearest = [&](auto less) { return *std::min_element(lit.begin(), lit.end(), less); };
    return {nearest([](auto a, auto b) { return a.y < b.y; }),
            nearest([](auto a, auto b) { return a.x < b.x; }),
            nearest([](auto a, auto b) { return a.y > b.y; }),
            nearest([](auto a, auto b) { return a.x > b.x; })};
}

// A window as large as X allows, 32767 x 32767 (a screensaver's owner may make one
// any size), moved by its owner so its corners and its middle lie on the screen in
// turn: the picture is right wherever it can be seen, the run goes on, and it holds
// no more memory than a run in a small window, give or take the drawing's fixed
// budget (a picture of the whole window would take gigabytes).
TEST_F(SaverWindow, TheLargestWindowIsRightWhereverItIsSeenInTheMemoryOfASmallOne) {
    const unsigned long small_window = server_.create_window(720, 540);
    std::int64_t small_peak = 0;
    {
        const auto saver = start_saver(small_window);
        ASSERT_TRUE(eventually_shows_final(small_window, monitor::Aspect::Monitor));
        small_peak = peak_resident_kib(saver->pid());
    }
    server_.destroy(small_window);

    constexpr int LARGEST = 32767;
    // The 4:3 picture of a 32767 x 32767 window: 32767 x 24575, 4096 rows down.
    constexpr graphics::Rect PICTURE{0, 4096, LARGEST, 24575};
    // The window placed so that each lit pixel nearest an edge of the screen is in the
    // middle of the X server's screen; then at the corner, where every offset is the
    // largest.
    const auto lit = lit_nearest_each_edge(final_.screen);
    ASSERT_EQ(lit.size(), 4U);
    std::vector<graphics::Rect> placements{{0, 0, LARGEST, LARGEST}};  // the letterbox above
    for (const graphics::Point point : lit) {
        const graphics::Point at = in_picture(point, PICTURE);
        placements.push_back({SCREEN.width / 2 - at.x, SCREEN.height / 2 - at.y, LARGEST, LARGEST});
    }
    placements.push_back({SCREEN.width - LARGEST, SCREEN.height - LARGEST, LARGEST, LARGEST});
    const unsigned long window = server_.create_window(400, 300);
    const auto saver = start_saver(window);
    ASSERT_TRUE(eventually_shows_final(window, monitor::Aspect::Monitor));
    for (const graphics::Rect& where : placements) {
        server_.place(window, where);
        EXPECT_TRUE(eventually_shows_final_on_screen(window, where))
            << "placed at " << where.x << "," << where.y;
        ASSERT_FALSE(saver->wait(0ms).has_value()) << "the saver ended";
    }
    const std::int64_t large_peak = peak_resident_kib(saver->pid());
    ASSERT_GT(small_peak, 0);
    EXPECT_LT(large_peak - small_peak, 64 * 1024)
        << "peak resident KiB: " << large_peak << " against " << small_peak << " in 720x540";
}

// The root of a large screen of 8 bits, a colour map (each pixel an entry of it, not
// a colour, so Xlib writes every pixel), seen where each lit pixel nearest an edge of
// the screen falls and at the bottom right corner: right everywhere, in two colours.
TEST(SaverRoot, ALargeColourMappedScreenIsRightWhereverItIsSeen) {
    constexpr graphics::Size LARGE{8192, 8192};
    XServer server(LARGE.width, LARGE.height, {}, 8);
    const DemoRun final = run_demo(CLOCK);
    Command command({LINETRAIL_HOST_EXE, "--screensaver", "--root", "--clock",
                     std::to_string(CLOCK), "--speed", "max", "--pause", "600"});
    command.set_environment = {server.display_variable()};
    command.unset_environment = {"XSCREENSAVER_WINDOW"};
    Child saver(command);
    const graphics::Rect picture = monitor::fit_picture_rect(LARGE, monitor::Aspect::Monitor);
    constexpr graphics::Size SEEN{512, 512};
    const graphics::Rect whole{0, 0, LARGE.width, LARGE.height};
    std::vector<graphics::Rect> parts;
    for (const graphics::Point point : lit_nearest_each_edge(final.screen)) {
        const graphics::Point at = in_picture(point, picture);
        parts.push_back(graphics::intersected(
            {at.x - SEEN.width / 2, at.y - SEEN.height / 2, SEEN.width, SEEN.height}, whole));
    }
    ASSERT_EQ(parts.size(), 4U);
    parts.push_back(
        {LARGE.width - SEEN.width, LARGE.height - SEEN.height, SEEN.width, SEEN.height});
    for (const graphics::Rect& part : parts) {
        EXPECT_TRUE(eventually([&]() -> std::optional<::testing::AssertionResult> {
            const auto capture = server.capture(server.root(), part);
            if (!capture) {
                return std::nullopt;
            }
            return shows_screen_in_part(*capture, part, LARGE, final.screen,
                                        monitor::Aspect::Monitor);
        })) << "the part at "
            << part.x << "," << part.y;
    }
    EXPECT_FALSE(saver.wait(0ms).has_value()) << "the saver ended";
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
