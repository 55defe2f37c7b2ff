#include "graphics/framebuffer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>

#if defined(__SANITIZE_ADDRESS__)
#define TEST_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TEST_ADDRESS_SANITIZER 1
#endif
#endif

namespace linetrail::graphics {
namespace {

constexpr auto REACH = static_cast<std::ptrdiff_t>(Framebuffer::ROW_OVERREACH);

// Reads a byte and writes it back, as a window does where its mask is empty.
void touch(volatile std::uint8_t* byte) {
    *byte = *byte;
}

TEST(Framebuffer, DrawingMayReachTheOverreachEitherSideAndCopiesKeepTheGuards) {
    Framebuffer screen;
    touch(screen.row(0) - REACH);
    touch(screen.row(Framebuffer::HEIGHT - 1) + Framebuffer::PITCH + REACH - 1);
    screen.set(0, 0, true);
    screen.set(Framebuffer::WIDTH - 1, Framebuffer::HEIGHT - 1, true);
    const Framebuffer copy = screen;
    Framebuffer assigned;
    assigned = copy;
    for (const Framebuffer* each :
         std::initializer_list<const Framebuffer*>{&screen, &copy, &assigned}) {
        EXPECT_TRUE(each->guards_intact());
        EXPECT_EQ(each->lit_count(), 2U);
        EXPECT_TRUE(*each == screen);
    }
}

TEST(FramebufferDeathTest, UnderTheSanitizerAnAccessPastTheOverreachTraps) {
#ifndef TEST_ADDRESS_SANITIZER
    GTEST_SKIP() << "built without the address sanitizer";
#else
    // Past the end exactly; before the start, one byte more, as the sanitizer poisons
    // in granules of eight bytes.
    EXPECT_DEATH(
        {
            Framebuffer screen;
            touch(screen.row(Framebuffer::HEIGHT - 1) + Framebuffer::PITCH + REACH);
        },
        "use-after-poison");
    EXPECT_DEATH(
        {
            Framebuffer screen;
            touch(screen.row(0) - REACH - 2);
        },
        "use-after-poison");
#endif
}

}  // namespace
}  // namespace linetrail::graphics
