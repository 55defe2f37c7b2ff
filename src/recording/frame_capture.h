#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "graphics/framebuffer.h"
#include "graphics/graphics_service.h"
#include "graphics/rect.h"

namespace linetrail::recording {

// One frame of a recording: the rectangle that changed since the frame before, and
// the screen's bytes covering it (rows rect.y .. rect.bottom() - 1, bytes
// rect.x / 8 .. (rect.right() - 1) / 8 of each, in framebuffer order). A frame in
// which nothing changed has an empty rectangle and no bytes.
struct CapturedFrame {
    graphics::Rect rect;
    std::uint64_t steps = 0;  // animation steps done when the frame was taken
    std::vector<std::uint8_t> bytes;

    [[nodiscard]] int first_byte() const { return rect.x / 8; }
    [[nodiscard]] int byte_width() const {
        return rect.width == 0 ? 0 : (rect.right() - 1) / 8 - first_byte() + 1;
    }
};

// Watches the service and keeps a frame every `steps_per_frame` animation steps (see
// pace::ends_step). Each frame holds only what changed, so taking one costs a comparison
// of two screens and a copy of the changed bytes; encoding waits until the run is over.
//
// The first frame always covers the whole screen, so a recording never depends on
// what a viewer shows before it.
class FrameCapture final : public graphics::ServiceObserver {
  public:
    explicit FrameCapture(std::uint32_t steps_per_frame);

    void call_served(const graphics::ServedCall& call,
                     const graphics::Framebuffer& screen) override;

    // Takes a last frame of whatever the screen shows beyond the frames so far (steps
    // that did not fill a frame, or a run with no steps at all), so the recording ends
    // on `screen`.
    void finish(const graphics::Framebuffer& screen);

    [[nodiscard]] std::span<const CapturedFrame> frames() const { return frames_; }
    [[nodiscard]] std::uint64_t steps() const { return steps_; }

  private:
    void take_frame(const graphics::Framebuffer& screen);

    std::uint32_t steps_per_frame_ = 1;
    std::uint64_t steps_ = 0;
    std::uint64_t steps_at_last_frame_ = 0;
    graphics::Framebuffer last_frame_screen_;
    std::vector<CapturedFrame> frames_;
};

}  // namespace linetrail::recording
