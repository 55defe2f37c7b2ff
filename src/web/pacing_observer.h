#pragma once

#include <cstdint>

#include "graphics/graphics_service.h"
#include "web/browser_hooks.h"
#include "web/step_pacer.h"

namespace linetrail::web {

// Thrown out of the service when the page asked to stop, to abandon the run. Like
// the program's own exit it is not a std::exception, so nothing can swallow it.
struct RunStopped {};

// Paces the service to the browser. After every served call it counts what changed
// on screen; after each step (a slot's drawing pair, the erasing pair before it
// included) it waits or yields as its StepPacer says. The page presents the screen
// whenever screen_version() has moved on, at most once per animation frame, so steps
// drawn between two frames are shown together.
class PacingObserver final : public graphics::ServiceObserver {
  public:
    // Waits are cut into slices of at most this, so a new speed or a stop takes
    // effect promptly even at one step a second.
    static constexpr double SLICE_MS = 50.0;

    PacingObserver(pace::Speed speed, BrowserHooks hooks);

    void call_served(const graphics::ServedCall& call,
                     const graphics::Framebuffer& screen) override;

    void set_speed(pace::Speed speed);
    [[nodiscard]] pace::Speed speed() const { return pacer_.speed(); }

    // The next time the run would go on after a turn of the browser's, it throws
    // RunStopped instead.
    void request_stop() { stop_requested_ = true; }

    // At its next turn the run waits for the page (no timers meanwhile) until
    // resume() or a stop; on resuming, the schedule starts again from then.
    void request_pause() { pause_requested_ = true; }
    void resume() { pause_requested_ = false; }
    [[nodiscard]] bool pause_requested() const { return pause_requested_; }

    [[nodiscard]] std::uint32_t screen_version() const { return screen_version_; }
    [[nodiscard]] std::uint64_t steps() const { return pacer_.steps(); }

  private:
    void give_browser_turn(double ms);

    BrowserHooks hooks_;
    StepPacer pacer_;
    std::uint32_t screen_version_ = 0;
    bool stop_requested_ = false;
    bool pause_requested_ = false;
};

}  // namespace linetrail::web
