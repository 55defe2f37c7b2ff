// What a person sees: DOSBox's window, on an X server of the test's own, at the end of
// a run shows the 720 x 348 final screen, white on black, pixel for pixel.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "dosbox_run.h"
#include "x_server.h"

namespace linetrail::testing {
namespace {

// DOSBox's window at the screen's own size: the one 720 x 348 window on the server.
std::optional<Capture> dosbox_window(XServer& x) {
    for (const unsigned long window : x.top_level_windows()) {
        if (std::optional<Capture> capture = x.capture(window);
            capture && capture->width == 720 && capture->height == 348) {
            return capture;
        }
    }
    return std::nullopt;
}

TEST(DosBoxWindow, ShowsTheFinalScreenAtTheEndOfARun) {
    DosBox dos{LINETRAIL_DOS_PROGRAMS};
    if (const auto missing = dos.unavailable()) {
        GTEST_SKIP() << *missing;
    }
    XServer x;
    DosBox::Batch batch;
    batch.run("LTTEST CLOCK 2027 1 2 12 0 0 NUL");
    batch.run("LTVIDEO > NUL");
    batch.run("LTRAIL");
    batch.run("LTTEST TICKS DONE.TXT");
    batch.run("pause > NUL");  // the window stays until the test has looked
    Child dosbox(dos.command(batch, "fixed 20000", x.display()));

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(3);
    while (!std::filesystem::exists(dos.drive() / "DONE.TXT")) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the run did not end";
        ASSERT_FALSE(dosbox.wait(std::chrono::milliseconds(100))) << "DOSBox ended early";
    }
    // DOSBox shows the VGA's memory at the monitor's 70 Hz: a second on, the window
    // holds the final screen.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const std::optional<Capture> capture = dosbox_window(x);
    ASSERT_TRUE(capture) << "no 720 x 348 window on the X server";

    const std::uint64_t clock = 1798891200;  // 2027-01-02 12:00:00 UTC
    const std::vector<std::uint8_t> expected = native_snapshot(clock, dos.drive());
    int wrong = 0;
    for (int y = 0; y < 348; ++y) {
        for (int x_pixel = 0; x_pixel < 720; ++x_pixel) {
            const bool lit = (expected[static_cast<std::size_t>(y * 90 + x_pixel / 8)] &
                              (0x80U >> static_cast<unsigned>(x_pixel % 8))) != 0;
            const std::uint32_t pixel = capture->at(x_pixel, y);
            if (pixel != (lit ? 0xFFFFFFU : 0U) && wrong++ < 5) {
                ADD_FAILURE() << "pixel (" << x_pixel << ", " << y << ") is " << std::hex << pixel;
            }
        }
    }
    EXPECT_EQ(wrong, 0);
    dosbox.kill();
}

}  // namespace
}  // namespace linetrail::testing
