#include "screen/line_drawing.h"

#include "platform/interrupts.h"
#include "platform/registers.h"

namespace linetrail::screen {
namespace {

constexpr std::uint8_t FUNCTION_MOVE_TO = 0x23;
constexpr std::uint8_t FUNCTION_LINE_TO = 0x24;

}  // namespace

void move_to(std::int16_t x, std::int16_t y, std::uint8_t colour) {
    platform::RegisterFrame frame;
    frame.set_ah(FUNCTION_MOVE_TO);
    frame.set_al(colour);
    frame.cx = static_cast<std::uint16_t>(x);
    frame.dx = static_cast<std::uint16_t>(y);
    platform::issue_interrupt(platform::VIDEO_INTERRUPT, frame);
}

void line_to(std::int16_t x, std::int16_t y) {
    platform::RegisterFrame frame;
    frame.set_ah(FUNCTION_LINE_TO);
    frame.cx = static_cast<std::uint16_t>(x);
    frame.dx = static_cast<std::uint16_t>(y);
    platform::issue_interrupt(platform::VIDEO_INTERRUPT, frame);
}

}  // namespace linetrail::screen
