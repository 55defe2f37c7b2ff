// What a person sees: DOSBox's window, on an X server of the test's own, at the end of
// a run shows the 720 x 348 final screen, white on black, pixel for pixel.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "dosbox_run.h"
#include "xvfb_server.h"

// Last: Xlib's macros (None, Bool) would break the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace linetrail::testing {
namespace {

struct DisplayCloser {
    void operator()(::Display* display) const { XCloseDisplay(display); }
};
struct ImageDestroyer {
    void operator()(XImage* image) const { XDestroyImage(image); }
};

// A window may vanish between two requests about it; that only means "not it".
int ignore_x_error(::Display* /*display*/, XErrorEvent* /*error*/) {
    return 0;
}

// The mapped window whose title starts with "DOSBox", anywhere under `parent`.
std::optional<Window> find_dosbox(::Display* display, Window parent) {
    Window root = 0;
    Window up = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (XQueryTree(display, parent, &root, &up, &children, &count) == 0) {
        return std::nullopt;
    }
    std::optional<Window> found;
    for (unsigned i = 0; i < count && !found; ++i) {
        char* name = nullptr;
        if (XFetchName(display, children[i], &name) != 0 && name != nullptr) {
            if (std::string(name).starts_with("DOSBox")) {
                found = children[i];
            }
            XFree(name);
        }
        if (!found) {
            found = find_dosbox(display, children[i]);
        }
    }
    if (children != nullptr) {
        XFree(children);
    }
    return found;
}

TEST(DosBoxWindow, ShowsTheFinalScreenAtTheEndOfARun) {
    DosBox dos{LINETRAIL_DOS_PROGRAMS};
    if (const auto missing = dos.unavailable()) {
        GTEST_SKIP() << *missing;
    }
    const XvfbServer xvfb;
    DosBox::Batch batch;
    batch.run("LTTEST CLOCK 2027 1 2 12 0 0 NUL");
    batch.run("LTVIDEO > NUL");
    batch.run("LTRAIL");
    batch.run("LTTEST TICKS DONE.TXT");
    batch.run("pause > NUL");  // the window stays until the test has looked
    Child dosbox(dos.command(batch, "fixed 20000", xvfb.display()));

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(3);
    while (!std::filesystem::exists(dos.drive() / "DONE.TXT")) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the run did not end";
        ASSERT_FALSE(dosbox.wait(std::chrono::milliseconds(100))) << "DOSBox ended early";
    }
    // DOSBox shows the VGA's memory at the monitor's 70 Hz: a few frames on, the
    // window holds the final screen.
    std::this_thread::sleep_for(std::chrono::seconds(1));

    XSetErrorHandler(ignore_x_error);
    const std::unique_ptr<::Display, DisplayCloser> display(XOpenDisplay(xvfb.display().c_str()));
    ASSERT_NE(display, nullptr);
    const std::optional<Window> window =
        find_dosbox(display.get(), DefaultRootWindow(display.get()));
    ASSERT_TRUE(window) << "no DOSBox window";
    XWindowAttributes attributes{};
    ASSERT_NE(XGetWindowAttributes(display.get(), *window, &attributes), 0);
    ASSERT_EQ(attributes.width, 720);
    ASSERT_EQ(attributes.height, 348);
    const std::unique_ptr<XImage, ImageDestroyer> image(
        XGetImage(display.get(), *window, 0, 0, 720, 348, AllPlanes, ZPixmap));
    ASSERT_NE(image, nullptr);

    const std::uint64_t clock = 1798891200;  // 2027-01-02 12:00:00 UTC
    const std::vector<std::uint8_t> expected = native_snapshot(clock, dos.drive());
    int wrong = 0;
    for (int y = 0; y < 348; ++y) {
        for (int x = 0; x < 720; ++x) {
            const auto pixel = static_cast<std::uint32_t>(XGetPixel(image.get(), x, y) & 0xFFFFFF);
            const bool lit = (expected[static_cast<std::size_t>(y * 90 + x / 8)] &
                              (0x80U >> static_cast<unsigned>(x % 8))) != 0;
            if (pixel != (lit ? 0xFFFFFFU : 0U) && wrong++ < 5) {
                ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << std::hex << pixel;
            }
        }
    }
    EXPECT_EQ(wrong, 0);
    dosbox.kill();
}

}  // namespace
}  // namespace linetrail::testing
