// X servers of the tests' own.
#include "xvfb_server.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

// Xlib last: its macros (None, Status, ...) would clash with the headers above.
// clang-format off
#include <X11/Xlib.h>
// clang-format on

namespace linetrail::testing {
namespace {

struct Closer {
    void operator()(::Display* display) const { XCloseDisplay(display); }
};
using Connection = std::unique_ptr<::Display, Closer>;

TEST(XvfbServer, EachHasItsOwnDisplayOfTheSizeAskedAndGoesWithTheObject) {
    std::string gone;
    {
        const XvfbServer small(320, 200);
        const XvfbServer large;
        EXPECT_NE(small.display(), large.display());
        EXPECT_EQ(small.display_variable(), "DISPLAY=" + small.display());
        const Connection connection(XOpenDisplay(small.display().c_str()));
        ASSERT_TRUE(connection) << small.display();
        EXPECT_EQ(DisplayWidth(connection.get(), 0), 320);
        EXPECT_EQ(DisplayHeight(connection.get(), 0), 200);
        gone = small.display();
    }
    EXPECT_FALSE(Connection(XOpenDisplay(gone.c_str()))) << gone << " still answers";
}

}  // namespace
}  // namespace linetrail::testing
