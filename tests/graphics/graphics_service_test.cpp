#include "graphics/graphics_service.h"

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

#include "line_oracle.h"
#include "platform/interrupts.h"
#include "platform/registers.h"

namespace linetrail::graphics {
namespace {

using platform::RegisterFrame;
using testing::lit_exactly;
using testing::PixelSet;
using testing::reference_pixels;

// Negative coordinates wrap in the cast to 16 bits: -1 and 0xFFFF both put 0xFFFF in CX, so
// callers may write either form.
RegisterFrame frame_for(std::uint8_t function, int x, int y, std::uint8_t colour = 0,
                        std::uint16_t bx = 0) {
    RegisterFrame frame;
    frame.set_ah(function);
    frame.set_al(colour);
    frame.bx = bx;
    frame.cx = static_cast<std::uint16_t>(x);
    frame.dx = static_cast<std::uint16_t>(y);
    return frame;
}

// Issues the call through interrupt 10h, as the program does, and checks that the
// service hands every register back as it found it.
void call(std::uint8_t function, int x, int y, std::uint8_t colour = 0) {
    // BX carries a non-zero pattern so that a handler that cleared it would fail the comparison
    // below.
    RegisterFrame frame = frame_for(function, x, y, colour, 0x5A5A);
    const RegisterFrame before = frame;
    platform::issue_interrupt(platform::VIDEO_INTERRUPT, frame);
    EXPECT_EQ(frame, before) << "function " << int{function} << " changed a register";
}

class GraphicsServiceTest : public ::testing::Test {
  protected:
    GraphicsService service;
    // Must stay declared after service: its initialiser uses service.vector(), and members are
    // destroyed in reverse order, so it goes while the service still exists.
    platform::ScopedInterruptVector video{platform::VIDEO_INTERRUPT, service.vector()};
};

TEST_F(GraphicsServiceTest, MoveToPlotsNothingAndLineToDrawsAPolyline) {
    call(0x23, 10, 20, 1);
    EXPECT_EQ(service.screen().lit_count(), 0U);
    EXPECT_EQ(service.current_point(), (Point{10, 20}));

    // AL is 0 here, yet the line must be lit: the colour is the 1 given to the move-to, not one
    // read from this call.
    call(0x24, 50, 30);
    call(0x24, 50, 90);  // continues from where the last line ended
    EXPECT_EQ(service.current_point(), (Point{50, 90}));

    PixelSet expected = reference_pixels({10, 20}, {50, 30});
    // Both lines contain (50, 30); the set holds it once, as the screen does.
    expected.merge(reference_pixels({50, 30}, {50, 90}));
    EXPECT_TRUE(lit_exactly(service.screen(), expected));
}

TEST_F(GraphicsServiceTest, ColourZeroClearsAndEveryOtherColourLights) {
    for (const int colour : {1, 2, 3, 127, 128, 255}) {
        SCOPED_TRACE(colour);
        call(0x23, 5, 5, static_cast<std::uint8_t>(colour));
        call(0x24, 25, 15);
        EXPECT_TRUE(lit_exactly(service.screen(), reference_pixels({5, 5}, {25, 15})));
        // Redrawing the same ends in colour 0 also blanks the screen, which the next colour's
        // exact comparison relies on.
        call(0x23, 5, 5, 0);
        call(0x24, 25, 15);
        EXPECT_EQ(service.screen().lit_count(), 0U);
    }
}

TEST_F(GraphicsServiceTest, UnknownFunctionsDoNothing) {
    call(0x23, 100, 100, 1);
    call(0x24, 200, 150);
    const Framebuffer before = service.screen();
    // 0x22 and 0x25 sit on either side of the two served numbers, so a range check that is off by
    // one would show.
    for (const int function : {0x00, 0x0C, 0x22, 0x25, 0x42, 0xFF}) {
        call(static_cast<std::uint8_t>(function), 300, 300, 1);
    }
    EXPECT_TRUE(service.screen() == before);
    EXPECT_EQ(service.current_point(), (Point{200, 150}));
    EXPECT_EQ(service.current_colour(), 1);
}

TEST_F(GraphicsServiceTest, LineToBeforeAnyMoveToStartsAtTheOriginInColourZero) {
    call(0x24, 100, 100);
    EXPECT_EQ(service.screen().lit_count(), 0U);
    // The point moves although colour 0 lit nothing.
    EXPECT_EQ(service.current_point(), (Point{100, 100}));
}

TEST_F(GraphicsServiceTest, ReadsCoordinatesAsSignedAndClipsThem) {
    // 0xFFFF in CX is -1, not 65535: the diagonal from (-1, -1) lights (0, 0) onwards.
    call(0x23, 0xFFFF, 0xFFFF, 1);
    call(0x24, 0x7FFF, 0x7FFF);  // (32767, 32767)
    call(0x23, 0x8000, 174, 1);  // (-32768, 174)
    call(0x24, 0x7FFF, 174);     // (32767, 174): the whole of row 174
    PixelSet expected = reference_pixels({-1, -1}, {32767, 32767});
    expected.merge(reference_pixels({-32768, 174}, {32767, 174}));
    // Checks the expected set itself, so that the comparison below cannot pass with these pixels
    // absent from both sides.
    EXPECT_TRUE(expected.contains({0, 0}));
    EXPECT_TRUE(expected.contains({719, 174}));
    EXPECT_TRUE(lit_exactly(service.screen(), expected));
}

class CallLog final : public ServiceObserver {
  public:
    void call_served(const ServedCall& call, const Framebuffer& screen) override {
        calls.push_back(call);
        // The count is taken during the callback, so it shows whether the line was already drawn
        // when the observer was told.
        lit_after.push_back(screen.lit_count());
    }
    std::vector<ServedCall> calls;
    std::vector<std::size_t> lit_after;
};

TEST_F(GraphicsServiceTest, ObserversSeeEachServedCallAndTheScreenAfterIt) {
    CallLog log;
    {
        const Attachment attached(service, log);
        call(0x23, 1, 1, 1);
        call(0x24, 10, 1);
        call(0x42, 0, 0);  // not a served call
        call(0x23, 1, 1, 0);
        call(0x24, 10, 1);
    }
    call(0x23, 1, 1, 1);  // detached with its attachment

    const std::vector<ServedCall> expected{{VideoFunction::MoveTo, 1, 1, 1},
                                           {VideoFunction::LineTo, 10, 1, 1},
                                           {VideoFunction::MoveTo, 1, 1, 0},
                                           {VideoFunction::LineTo, 10, 1, 0}};
    EXPECT_EQ(log.calls, expected);
    EXPECT_EQ(log.lit_after, (std::vector<std::size_t>{0, 10, 10, 0}));
}

// The observer lives in storage of the test's own: once it is destroyed, another
// observer, never attached, is made in its place, so a service still holding the first
// would call the second.
TEST_F(GraphicsServiceTest, AnObserverDestroyedWhileAttachedIsNeverCalledAgain) {
    alignas(CallLog) std::array<std::byte, sizeof(CallLog)> storage{};
    auto* destroyed = new (storage.data()) CallLog;
    CallLog kept;
    service.attach(*destroyed);
    service.attach(kept);
    call(0x23, 1, 1, 1);
    destroyed->~CallLog();
    auto* in_its_place = new (storage.data()) CallLog;
    call(0x24, 10, 1);
    EXPECT_TRUE(in_its_place->calls.empty()) << "the service called an observer it had lost";
    EXPECT_EQ(kept.calls.size(), 2U);
    in_its_place->~CallLog();
}

// Attached to two services, an observer outlives one of them and is destroyed while
// still attached to the other: neither reaches the other after it is gone (the
// address sanitizer sees any use of either after its end).
TEST(GraphicsServiceLifetime, ObserversAndServicesEndInAnyOrder) {
    auto outlived = std::make_unique<GraphicsService>();
    GraphicsService lasting;
    {
        CallLog log;
        outlived->attach(log);
        lasting.attach(log);
        outlived.reset();
        RegisterFrame move = frame_for(0x23, 5, 5, 1);
        lasting.serve(move);
        EXPECT_EQ(log.calls.size(), 1U);
    }
    RegisterFrame line = frame_for(0x24, 9, 5);
    lasting.serve(line);
    EXPECT_EQ(lasting.screen().lit_count(), 5U);
}

}  // namespace
}  // namespace linetrail::graphics
