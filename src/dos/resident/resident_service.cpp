// The service behind LTVIDEO's handler: the register contract of functions 23h and
// 24h, drawing with the rasteriser every build shares.
#include <cstdint>

#include "graphics/framebuffer.h"
#include "graphics/line_rasteriser.h"
#include "platform/registers.h"

namespace linetrail::dos {
namespace {

// The service's state, as the native service keeps it: the current point and colour,
// (0, 0) and 0 until the first 23h.
struct ResidentService {
    graphics::Point current_point;
    std::uint8_t current_colour = 0;
    graphics::Framebuffer screen;

    // 23h: CX = x, DX = y, AL = colour: sets the current point and colour.
    // 24h: CX = x, DX = y: the line from the current point to (x, y) in the current
    // colour (0 clears, any other lights), which then becomes the current point.
    // CX and DX are signed; the line is clipped to the screen.
    void serve(const platform::RegisterFrame& frame) {
        const graphics::Point point{static_cast<std::int16_t>(frame.cx),
                                    static_cast<std::int16_t>(frame.dx)};
        if (frame.ah() == 0x23) {
            current_point = point;
            current_colour = frame.al();
        } else {
            const graphics::Point from = current_point;
            current_point = point;
            graphics::draw_line(screen, from, point,
                                current_colour == 0 ? graphics::Ink::Dark : graphics::Ink::Lit);
        }
    }
};

ResidentService service;

}  // namespace
}  // namespace linetrail::dos

// Called by the handler (service_entry.S) for AH = 23h or 24h only, with the
// caller's AX, CX and DX.
extern "C" void ltvideo_serve(std::uint16_t ax, std::uint16_t cx, std::uint16_t dx) {
    linetrail::dos::service.serve({ax, 0, cx, dx});
}
