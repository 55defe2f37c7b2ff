// Feeds the interrupt 10h dispatch arbitrary register frames, with the graphics
// service installed on a screen of random lines, and checks after every call what the
// service guarantees for any input: nothing written outside the framebuffer, no
// register changed, the current point and colour as the call set them, every pixel of
// a drawn line as the reference rasteriser draws it on the same screen (and no other
// pixel changed), and an unknown function leaving everything as it was.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <random>

#include "graphics/framebuffer.h"
#include "graphics/graphics_service.h"
#include "graphics/line_rasteriser.h"
#include "graphics/reference_line.h"
#include "platform/interrupts.h"
#include "platform/registers.h"

namespace {

using linetrail::graphics::Framebuffer;
using linetrail::graphics::GraphicsService;
using linetrail::graphics::Ink;
using linetrail::graphics::Point;
using linetrail::graphics::ServedCall;
using linetrail::graphics::VideoFunction;
using linetrail::platform::RegisterFrame;

// The frame as called and the current point it started from.
struct Call {
    RegisterFrame frame;
    Point start;
};

[[noreturn]] void fail(const char* what, const Call& call) {
    static_cast<void>(
        std::fprintf(stderr,
                     "service fuzzer: %s after AX=%04x BX=%04x CX=%04x DX=%04x from the current "
                     "point (%d, %d)\n",
                     what, call.frame.ax, call.frame.bx, call.frame.cx, call.frame.dx, call.start.x,
                     call.start.y));
    std::abort();
}

// Records what the service reported for the call in progress.
class LastCall final : public linetrail::graphics::ServiceObserver {
  public:
    void call_served(const ServedCall& call, const Framebuffer& /*screen*/) override {
        ++count_;
        last_ = call;
    }
    [[nodiscard]] int count() const { return count_; }
    [[nodiscard]] const std::optional<ServedCall>& last() const { return last_; }
    void reset() {
        count_ = 0;
        last_.reset();
    }

  private:
    int count_ = 0;
    std::optional<ServedCall> last_;
};

// Biases the register values towards what finds faults: the two real functions,
// the screen's edges and the far ends of the int16 range.
std::uint16_t coordinate(FuzzedDataProvider& data) {
    switch (data.ConsumeIntegralInRange<int>(0, 3)) {
        case 0:
            return static_cast<std::uint16_t>(data.ConsumeIntegralInRange<int>(-4, 723));
        case 1:
            return static_cast<std::uint16_t>(
                data.PickValueInArray<int>({-32768, -32767, -1, 0, 347, 348, 719, 720, 32767}));
        default:
            return data.ConsumeIntegral<std::uint16_t>();
    }
}

RegisterFrame next_frame(FuzzedDataProvider& data) {
    RegisterFrame frame;
    const int kind = data.ConsumeIntegralInRange<int>(0, 7);
    const std::uint8_t function = kind < 3   ? std::uint8_t{0x23}
                                  : kind < 6 ? std::uint8_t{0x24}
                                             : data.ConsumeIntegral<std::uint8_t>();
    frame.set_ah(function);
    frame.set_al(data.ConsumeIntegral<std::uint8_t>());
    frame.bx = data.ConsumeIntegral<std::uint16_t>();
    frame.cx = coordinate(data);
    frame.dx = coordinate(data);
    return frame;
}

void check_call(const Call& call, const RegisterFrame& after, const GraphicsService& service,
                const LastCall& seen, std::uint8_t colour_before,
                const Framebuffer& screen_before) {
    const RegisterFrame& before = call.frame;
    const Point start = call.start;
    const Framebuffer& screen = service.screen();
    if (!screen.guards_intact()) {
        fail("guard bytes overwritten", call);
    }
    if (!(after == before)) {
        fail("registers changed", call);
    }
    const Point target{static_cast<std::int16_t>(before.cx), static_cast<std::int16_t>(before.dx)};
    switch (before.ah()) {
        case 0x23:
            if (service.current_point() != target || service.current_colour() != before.al()) {
                fail("move_to did not set the current point and colour", call);
            }
            if (!(screen == screen_before)) {
                fail("move_to changed pixels", call);
            }
            if (seen.count() != 1 || seen.last()->function != VideoFunction::MoveTo) {
                fail("move_to not reported once to the observer", call);
            }
            break;
        case 0x24: {
            if (service.current_point() != target || service.current_colour() != colour_before) {
                fail("line_to did not move the current point to its end", call);
            }
            const bool lit = colour_before != 0;
            for (const Point end : {start, target}) {
                if (Framebuffer::contains(end.x, end.y) && screen.lit(end.x, end.y) != lit) {
                    fail("an end of the line is not in the line's ink", call);
                }
            }
            Framebuffer expected = screen_before;
            draw_line_reference(expected, start, target, lit ? Ink::Lit : Ink::Dark);
            if (!(screen == expected)) {
                fail("the line's pixels differ from the reference rasteriser's", call);
            }
            if (seen.count() != 1 || seen.last()->function != VideoFunction::LineTo ||
                seen.last()->colour != colour_before) {
                fail("line_to not reported once to the observer", call);
            }
            break;
        }
        default:
            if (!(screen == screen_before) || service.current_point() != start ||
                service.current_colour() != colour_before || seen.count() != 0) {
                fail("an unknown function changed the service's state", call);
            }
            break;
    }
}

// Lights up to 63 random lines on the screen through the service, so that the calls
// under test draw and erase over pixels already lit, as the demo's lines do.
void draw_background(FuzzedDataProvider& data) {
    const auto seed = data.ConsumeIntegral<std::uint16_t>();
    std::minstd_rand random(seed);
    std::uniform_int_distribution<int> x(-40, Framebuffer::WIDTH + 40);
    std::uniform_int_distribution<int> y(-40, Framebuffer::HEIGHT + 40);
    for (unsigned line = 0; line < (seed & 63U); ++line) {
        for (const std::uint8_t function : {std::uint8_t{0x23}, std::uint8_t{0x24}}) {
            RegisterFrame frame;
            frame.set_ah(function);
            frame.set_al(1);
            frame.cx = static_cast<std::uint16_t>(x(random));
            frame.dx = static_cast<std::uint16_t>(y(random));
            linetrail::platform::issue_interrupt(linetrail::platform::VIDEO_INTERRUPT, frame);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    FuzzedDataProvider data(bytes, size);
    GraphicsService service;
    const linetrail::platform::ScopedInterruptVector installed(linetrail::platform::VIDEO_INTERRUPT,
                                                               service.vector());
    draw_background(data);
    LastCall seen;
    const linetrail::graphics::Attachment attached(service, seen);
    Framebuffer screen_before;
    while (data.remaining_bytes() > 0) {
        const RegisterFrame before = next_frame(data);
        RegisterFrame frame = before;
        const Call call{before, service.current_point()};
        const std::uint8_t colour = service.current_colour();
        screen_before = service.screen();
        seen.reset();
        linetrail::platform::issue_interrupt(linetrail::platform::VIDEO_INTERRUPT, frame);
        check_call(call, frame, service, seen, colour, screen_before);
    }
    return 0;
}
