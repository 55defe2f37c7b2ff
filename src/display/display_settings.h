#pragma once

#include <cstdint>
#include <optional>

#include "monitor/pace.h"
#include "monitor/phosphor.h"

namespace linetrail::display {

enum class DisplayKind : std::uint8_t { None, Terminal, Window };

// What a window does once the program has exited.
enum class WhenDone : std::uint8_t { KeepShowing, Close };

using monitor::DEFAULT_STEPS_PER_SECOND;

struct DisplaySettings {
    DisplayKind kind = DisplayKind::None;
    monitor::Aspect aspect = monitor::Aspect::Monitor;
    monitor::Phosphor phosphor = monitor::Phosphor::White;
    // Empty: unpaced, as fast as the service draws.
    std::optional<std::uint32_t> steps_per_second = DEFAULT_STEPS_PER_SECOND;
    WhenDone when_done = WhenDone::KeepShowing;
};

// The terminal when standard output is one, otherwise none.
[[nodiscard]] DisplayKind default_display_kind();

}  // namespace linetrail::display
