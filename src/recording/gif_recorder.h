#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "graphics/framebuffer.h"
#include "graphics/graphics_service.h"
#include "monitor/phosphor.h"
#include "pace/step.h"
#include "recording/frame_capture.h"
#include "recording/frame_timing.h"
#include "recording/gif_encoder.h"

namespace linetrail::recording {

// Records a run as an animated GIF: attach observer() to the service before the run,
// then finish() with the final screen to get the file's bytes. During the run it only
// captures changed rectangles; all encoding happens in finish().
class GifRecorder {
  public:
    explicit GifRecorder(std::uint32_t steps_per_second)
        : timing_(steps_per_second), capture_(timing_.steps_per_frame()) {}

    [[nodiscard]] graphics::ServiceObserver& observer() { return capture_; }
    [[nodiscard]] const FrameTiming& timing() const { return timing_; }

    [[nodiscard]] std::vector<std::byte> finish(
        const graphics::Framebuffer& screen, monitor::Rgb lit, Looping looping = Looping::Once,
        const EncodingProgress& progress = {},
        std::chrono::milliseconds hold = pace::DEFAULT_FINAL_HOLD) {
        capture_.finish(screen);
        return encode_gif(capture_.frames(), timing_, lit, looping, progress, hold);
    }

  private:
    FrameTiming timing_;
    FrameCapture capture_;
};

}  // namespace linetrail::recording
