#include "full_run_segments.h"

#include <array>
#include <utility>

#include "animation/demo_entry.h"
#include "platform/clock.h"
#include "platform/interrupts.h"
#include "platform/process_exit.h"
#include "platform/registers.h"

namespace linetrail::bench {
namespace {

// Keeps the current point and colour as the service does, and notes each line.
struct Recorder {
    std::vector<Segment> segments;
    std::int16_t x = 0;
    std::int16_t y = 0;
    std::uint8_t colour = 0;

    static platform::RegisterFrame handle(void* context, platform::RegisterFrame frame) {
        auto& self = *static_cast<Recorder*>(context);
        const auto to_x = static_cast<std::int16_t>(frame.cx);
        const auto to_y = static_cast<std::int16_t>(frame.dx);
        if (frame.ah() == 0x23) {
            self.colour = frame.al();
        } else if (frame.ah() == 0x24) {
            self.segments.push_back({self.x, self.y, to_x, to_y, self.colour});
        } else {
            return frame;
        }
        self.x = to_x;
        self.y = to_y;
        return frame;
    }
};

}  // namespace

std::vector<Segment> record_full_run(std::uint64_t clock) {
    Recorder recorder;
    const platform::ScopedFixedClock fixed(clock);
    const platform::ScopedInterruptVector vector(platform::VIDEO_INTERRUPT,
                                                 {&Recorder::handle, &recorder});
    static_cast<void>(platform::run_program(animation::demo_entry));
    return std::move(recorder.segments);
}

}  // namespace linetrail::bench
