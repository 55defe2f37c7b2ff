#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "display/display.h"
#include "display/display_settings.h"
#include "display/pace_clock.h"
#include "display/pacer.h"
#include "graphics/graphics_service.h"

namespace linetrail::display {

// Brings up a display kept in a library of its own; throws DisplayUnavailable when it
// cannot. Called at most once, while the LiveDisplay is made, which then owns it.
using DisplayFactory = std::function<std::unique_ptr<Display>(const DisplaySettings& settings)>;

// The displays a program offers. Each lives in a library of its own, above this one,
// so a program that never shows one does not link (or load) what it needs.
struct DisplayFactories {
    DisplayFactory terminal{};  // empty: DisplayKind::Terminal is unavailable
    DisplayFactory window{};    // empty: DisplayKind::Window is unavailable
};

// The display the settings ask for, attached to the service with its pacer for as
// long as this lives. With DisplayKind::None it does nothing: no display and no
// pacing. Throws DisplayUnavailable when the display cannot be brought up (or the
// program offers none of that kind), before anything runs.
class LiveDisplay {
  public:
    LiveDisplay(graphics::GraphicsService& service, const DisplaySettings& settings,
                const DisplayFactories& factories = {});
    ~LiveDisplay() = default;

    LiveDisplay(const LiveDisplay&) = delete;
    LiveDisplay& operator=(const LiveDisplay&) = delete;
    LiveDisplay(LiveDisplay&&) = delete;
    LiveDisplay& operator=(LiveDisplay&&) = delete;

    // After the program has exited: the final screen, left showing as the display
    // keeps it (for a window, until it is closed unless told otherwise).
    void finish();

  private:
    graphics::GraphicsService& service_;
    SteadyPaceClock clock_;
    std::unique_ptr<Display> display_;
    std::unique_ptr<Pacer> pacer_;
    std::optional<graphics::Attachment> attachment_;  // of pacer_, which it goes before
};

}  // namespace linetrail::display
