#pragma once

#include <cstdint>

namespace linetrail::monitor {

// The pace a watched screen is drawn at unless asked otherwise, in animation steps a
// second (a step is one slot's erasing pair and drawing pair): the 2,250 steps of a
// run take 45 s. Every display, the recorder's timing and the page share it.
inline constexpr std::uint32_t DEFAULT_STEPS_PER_SECOND = 50;

}  // namespace linetrail::monitor
