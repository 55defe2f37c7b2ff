// X servers of the tests' own, and what tests ask of them.
#include "x_server.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

// Xlib last: its macros (None, Status, ...) would clash with the headers above.
// clang-format off
#include <X11/Xlib.h>
// clang-format on

namespace linetrail::testing {
namespace {

using namespace std::chrono_literals;

struct Closer {
    void operator()(::Display* display) const { XCloseDisplay(display); }
};
using Connection = std::unique_ptr<::Display, Closer>;

// That a server goes with its object is not checked by its display number: a test
// running beside this one may take the freed number at once.
TEST(XServer, EachHasItsOwnDisplayOfTheSizeAsked) {
    const XServer small(320, 200);
    const XServer large;
    EXPECT_NE(small.display(), large.display());
    EXPECT_EQ(small.display_variable(), "DISPLAY=" + small.display());
    const Connection connection(XOpenDisplay(small.display().c_str()));
    ASSERT_TRUE(connection) << small.display();
    EXPECT_EQ(DisplayWidth(connection.get(), 0), 320);
    EXPECT_EQ(DisplayHeight(connection.get(), 0), 200);
}

TEST(XServer, FindsAWindowByTitleAndReadsBackWhatItShows) {
    XServer x(400, 300);
    const unsigned long window = x.create_window(40, 30);
    EXPECT_EQ(x.top_level_windows(), std::vector<unsigned long>{window});
    EXPECT_EQ(x.find_window("linetrail-test"), std::nullopt) << "found before it had a title";
    XStoreName(x.connection(), window, "linetrail-test");
    XSync(x.connection(), False);
    EXPECT_EQ(x.wait_for_window("linetrail-test", 5s), window);
    EXPECT_EQ(x.find_window("linetrail"), std::nullopt) << "a title matched by its beginning";

    const auto black = x.capture(window);
    ASSERT_TRUE(black);
    EXPECT_EQ(black->width, 40);
    EXPECT_EQ(black->height, 30);
    EXPECT_EQ(black->pixels, std::vector<std::uint32_t>(40U * 30U, 0U));

    // A white window reads back white: the capture is the window's own pixels.
    XSetWindowBackground(x.connection(), window, WhitePixel(x.connection(), 0));
    x.resize(window, 64, 16);
    XClearWindow(x.connection(), window);
    XSync(x.connection(), False);
    const auto white = x.capture(window);
    ASSERT_TRUE(white);
    EXPECT_EQ(white->width, 64);
    EXPECT_EQ(white->height, 16);
    EXPECT_EQ(white->at(63, 15), 0xFFFFFFU);

    x.destroy(window);
    EXPECT_EQ(x.capture(window), std::nullopt) << "a window that is gone";
    EXPECT_EQ(x.wait_for_window("linetrail-test", 100ms), std::nullopt);
}

TEST(XServer, AKilledServerTakesNoMoreConnections) {
    XServer x(320, 200);
    ASSERT_TRUE(Connection(XOpenDisplay(x.display().c_str())));
    x.kill_server();
    EXPECT_EQ(x.connection(), nullptr);
    // Killed, the server leaves its socket behind, which now refuses connections.
    EXPECT_EQ(Connection(XOpenDisplay(x.display().c_str())), nullptr);
}

}  // namespace
}  // namespace linetrail::testing
