#include "graphics/graphics_service.h"

#include <algorithm>

namespace linetrail::graphics {

platform::InterruptVector GraphicsService::vector() {
    return {&GraphicsService::handle, this};
}

void GraphicsService::handle(void* context, platform::RegisterFrame& frame) {
    static_cast<GraphicsService*>(context)->serve(frame);
}

void GraphicsService::serve(platform::RegisterFrame& frame) {
    const auto x = static_cast<std::int16_t>(frame.cx);
    const auto y = static_cast<std::int16_t>(frame.dx);
    switch (frame.ah()) {
        case static_cast<std::uint8_t>(VideoFunction::MoveTo):
            current_point_ = {x, y};
            current_colour_ = frame.al();
            if (!observers_.empty()) {
                notify({VideoFunction::MoveTo, x, y, current_colour_});
            }
            break;
        case static_cast<std::uint8_t>(VideoFunction::LineTo):
            draw_line(screen_, current_point_, {x, y}, current_colour_ == 0 ? Ink::Dark : Ink::Lit);
            current_point_ = {x, y};
            if (!observers_.empty()) {
                notify({VideoFunction::LineTo, x, y, current_colour_});
            }
            break;
        default:
            break;
    }
}

void GraphicsService::attach(ServiceObserver& observer) {
    observers_.push_back(&observer);
}

void GraphicsService::detach(ServiceObserver& observer) {
    std::erase(observers_, &observer);
}

void GraphicsService::notify(const ServedCall& call) {
    for (ServiceObserver* observer : observers_) {
        observer->call_served(call, screen_);
    }
}

}  // namespace linetrail::graphics
