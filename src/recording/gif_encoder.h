#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <span>
#include <stdexcept>
#include <vector>

#include "monitor/phosphor.h"
#include "pace/step.h"
#include "recording/frame_capture.h"
#include "recording/frame_timing.h"

namespace linetrail::recording {

// The colour indices of a recording's palette.
inline constexpr std::uint8_t DARK_INDEX = 0;
inline constexpr std::uint8_t LIT_INDEX = 1;
inline constexpr std::uint8_t TRANSPARENT_INDEX = 2;  // keeps the pixel of the frame before

class GifEncodingError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Whether viewers play the recording once, ending on its last frame, or over and over,
// holding the final screen (pace::DEFAULT_FINAL_HOLD, 10 s, the screensaver's pause,
// unless asked otherwise) before it starts again.
enum class Looping : std::uint8_t { Once, Forever };

// Called after each frame is encoded with the frames done and the frame count.
using EncodingProgress = std::function<void(std::size_t done, std::size_t total)>;

// Encodes captured frames as a 720 x 348 GIF89a animation, played once or forever (the
// NETSCAPE2.0 loop extension, the final screen held for `hold`, to the nearest hundredth of a
// second, a GIF delay's unit, when looping): black and the phosphor's lit
// colour, each frame only its changed rectangle drawn over the frame before (each unchanged pixel
// in it either transparent or its own colour, whichever compresses better), with the delays
// `timing` gives. The first frame must cover the whole screen, as FrameCapture's does.
// Throws GifEncodingError if giflib fails.
[[nodiscard]] std::vector<std::byte> encode_gif(
    std::span<const CapturedFrame> frames, const FrameTiming& timing, monitor::Rgb lit,
    Looping looping = Looping::Once, const EncodingProgress& progress = {},
    std::chrono::milliseconds hold = pace::DEFAULT_FINAL_HOLD);

}  // namespace linetrail::recording
