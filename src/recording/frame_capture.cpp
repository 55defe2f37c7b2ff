#include "recording/frame_capture.h"

#include <algorithm>

#include "graphics/frame_diff.h"
#include "pace/step.h"

namespace linetrail::recording {

FrameCapture::FrameCapture(std::uint32_t steps_per_frame)
    : steps_per_frame_(std::max<std::uint32_t>(steps_per_frame, 1)) {}

void FrameCapture::call_served(const graphics::ServedCall& call,
                               const graphics::Framebuffer& screen) {
    if (!pace::ends_step(call)) {
        return;
    }
    ++steps_;
    if (steps_ - steps_at_last_frame_ >= steps_per_frame_) {
        take_frame(screen);
    }
}

void FrameCapture::finish(const graphics::Framebuffer& screen) {
    if (frames_.empty() || steps_ > steps_at_last_frame_ || !(screen == last_frame_screen_)) {
        take_frame(screen);
    }
}

void FrameCapture::take_frame(const graphics::Framebuffer& screen) {
    CapturedFrame frame;
    frame.steps = steps_;
    if (frames_.empty()) {
        frame.rect = graphics::Framebuffer::BOUNDS;
    } else if (const auto changed = graphics::changed_rect(last_frame_screen_, screen)) {
        frame.rect = *changed;
    }
    const auto first = static_cast<std::size_t>(frame.first_byte());
    const auto width = static_cast<std::size_t>(frame.byte_width());
    frame.bytes.reserve(width * static_cast<std::size_t>(frame.rect.height));
    for (int y = frame.rect.y; y < frame.rect.bottom(); ++y) {
        const std::uint8_t* row = screen.row(y) + first;
        frame.bytes.insert(frame.bytes.end(), row, row + width);
    }
    frames_.push_back(std::move(frame));
    last_frame_screen_ = screen;
    steps_at_last_frame_ = steps_;
}

}  // namespace linetrail::recording
