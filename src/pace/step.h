#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

#include "graphics/graphics_service.h"

namespace linetrail::pace {

// Animation steps a second, or nullopt for no pacing ("max").
using Speed = std::optional<std::uint32_t>;

// The pace a watched screen is drawn at unless asked otherwise: the 2,250 steps of a
// run take 45 s. Every display, the recorder's timing and the page share it.
inline constexpr std::uint32_t DEFAULT_STEPS_PER_SECOND = 50;

// Where runs follow one another, how long a finished run's final screen stays before
// the next starts: the screensaver's pause unless asked otherwise, and the hold of a
// recording that plays over and over, so both show the finished picture alike.
inline constexpr std::chrono::milliseconds DEFAULT_FINAL_HOLD{10'000};

// A step is one slot's erasing pair and drawing pair: it ends with a line_to in a
// lit colour, so every pacer, recorder and test counts the same steps.
[[nodiscard]] constexpr bool ends_step(const graphics::ServedCall& call) {
    return call.function == graphics::VideoFunction::LineTo && call.colour != 0;
}

}  // namespace linetrail::pace
