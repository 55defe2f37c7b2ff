#include "graphics/graphics_service.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace linetrail::graphics {
namespace {

// The point as one eight-byte value, so that it is stored with one write: the 24h
// call that follows at once reads it whole, and a read over two fresh four-byte
// writes would wait for both to reach the cache.
Point packed_point(std::int16_t x, std::int16_t y) {
    const auto low = static_cast<std::uint32_t>(std::endian::native == std::endian::little ? x : y);
    const auto high =
        static_cast<std::uint32_t>(std::endian::native == std::endian::little ? y : x);
    const std::uint64_t packed = std::uint64_t{low} | (std::uint64_t{high} << 32U);
    static_assert(sizeof(Point) == sizeof packed);
    Point point;
    static_assert(std::is_trivially_copyable_v<Point>);
    std::memcpy(static_cast<void*>(&point), &packed, sizeof point);
    return point;
}

}  // namespace

platform::InterruptVector GraphicsService::vector() {
    return {&GraphicsService::handle, this};
}

platform::RegisterFrame GraphicsService::handle(void* context, platform::RegisterFrame frame) {
    static_cast<GraphicsService*>(context)->serve(frame);
    return frame;
}

void GraphicsService::serve(platform::RegisterFrame& frame) {
    switch (frame.ah()) {
        case static_cast<std::uint8_t>(VideoFunction::MoveTo):
            current_point_ = packed_point(static_cast<std::int16_t>(frame.cx),
                                          static_cast<std::int16_t>(frame.dx));
            current_colour_ = frame.al();
            if (!observers_.empty()) [[unlikely]] {
                notify(VideoFunction::MoveTo);
            }
            break;
        case static_cast<std::uint8_t>(VideoFunction::LineTo):
            draw_to(packed_point(static_cast<std::int16_t>(frame.cx),
                                 static_cast<std::int16_t>(frame.dx)));
            break;
        default:
            break;
    }
}

void GraphicsService::draw_to(Point to) {
    // The current point moves before the line is drawn, so that with no observer
    // attached nothing is kept across the call.
    const Point from = current_point_;
    current_point_ = to;
    const Ink ink = current_colour_ == 0 ? Ink::Dark : Ink::Lit;
    if (observers_.empty()) [[likely]] {
        draw_line(screen_, from, to, ink);  // a tail call: nothing is left to do here
        return;
    }
    draw_line(screen_, from, to, ink);
    notify(VideoFunction::LineTo);
}

void GraphicsService::reset() {
    screen_.clear();
    current_point_ = Point{};
    current_colour_ = 0;
}

ServiceObserver::~ServiceObserver() {
    // Every service it is still attached to would go on calling it.
    while (!services_.empty()) {
        services_.back()->detach(*this);
    }
}

GraphicsService::~GraphicsService() {
    for (ServiceObserver* observer : observers_) {
        std::erase(observer->services_, this);
    }
}

void GraphicsService::attach(ServiceObserver& observer) {
    observers_.push_back(&observer);
    observer.services_.push_back(this);
}

void GraphicsService::detach(ServiceObserver& observer) {
    // An observer destroyed already has detached itself: its memory is not touched.
    if (std::erase(observers_, &observer) > 0) {
        std::erase(observer.services_, this);
    }
}

void GraphicsService::notify(VideoFunction function) {
    const ServedCall call{function, static_cast<std::int16_t>(current_point_.x),
                          static_cast<std::int16_t>(current_point_.y), current_colour_};
    for (ServiceObserver* observer : observers_) {
        observer->call_served(call, screen_);
    }
}

}  // namespace linetrail::graphics
