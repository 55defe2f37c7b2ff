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

// That a server goes with its object is not checked by its display number: a test
// running beside this one may take the freed number at once.
TEST(XvfbServer, EachHasItsOwnDisplayOfTheSizeAsked) {
    {
        const XvfbServer small(320, 200);
        const XvfbServer large;
        EXPECT_NE(small.display(), large.display());
        EXPECT_EQ(small.display_variable(), "DISPLAY=" + small.display());
        const Connection connection(XOpenDisplay(small.display().c_str()));
        ASSERT_TRUE(connection) << small.display();
        EXPECT_EQ(DisplayWidth(connection.get(), 0), 320);
        EXPECT_EQ(DisplayHeight(connection.get(), 0), 200);
    }
}

}  // namespace
}  // namespace linetrail::testing
