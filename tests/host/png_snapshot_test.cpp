// The snapshot's boundary with libpng: whatever the sink throws reaches the caller as
// itself (libpng reports failure by longjmp, which no C++ exception may cross), and
// libpng prints nothing of its own.
#include "host/png_snapshot.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <new>
#include <string>
#include <vector>

#include "graphics/framebuffer.h"

namespace linetrail::host {
namespace {

graphics::Framebuffer diagonal() {
    graphics::Framebuffer screen;
    for (int i = 0; i < graphics::Framebuffer::HEIGHT; ++i) {
        screen.set(i * 2, i, true);
    }
    return screen;
}

// Not derived from std::exception: any exception is carried, not one kind.
struct SinkGone {
    int write = 0;
};

TEST(PngSnapshot, WhatTheSinkThrowsArrivesAsItselfAtEveryWriteAndLibpngSaysNothing) {
    const graphics::Framebuffer screen = diagonal();
    std::vector<std::byte> whole;
    int writes = 0;
    write_png(screen, [&](std::span<const std::byte> bytes) {
        ++writes;
        whole.insert(whole.end(), bytes.begin(), bytes.end());
    });
    ASSERT_GT(writes, 3);
    EXPECT_EQ(whole, encode_png(screen));

    for (int failing = 1; failing <= writes; ++failing) {
        SCOPED_TRACE("the sink fails at write " + std::to_string(failing) + " of " +
                     std::to_string(writes));
        for (const bool out_of_memory : {true, false}) {
            int calls = 0;
            testing::internal::CaptureStderr();
            bool arrived = false;
            try {
                write_png(screen, [&](std::span<const std::byte> /*bytes*/) {
                    if (++calls == failing) {
                        if (out_of_memory) {
                            throw std::bad_alloc();
                        }
                        throw SinkGone{failing};
                    }
                });
            } catch (const std::bad_alloc&) {
                arrived = out_of_memory;
            } catch (const SinkGone& gone) {
                arrived = !out_of_memory && gone.write == failing;
            } catch (...) {
                arrived = false;
            }
            const std::string printed = testing::internal::GetCapturedStderr();
            EXPECT_TRUE(arrived) << "the sink's exception did not arrive as itself";
            EXPECT_EQ(calls, failing) << "libpng went on writing after its sink failed";
            EXPECT_EQ(printed, "") << "libpng printed its own message";
        }
    }
}

}  // namespace
}  // namespace linetrail::host
