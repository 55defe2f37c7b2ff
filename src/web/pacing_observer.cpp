#include "web/pacing_observer.h"

#include <algorithm>
#include <utility>

namespace linetrail::web {

PacingObserver::PacingObserver(pace::Speed speed, BrowserHooks hooks)
    : hooks_(std::move(hooks)), pacer_(speed, hooks_.now_ms()) {}

void PacingObserver::set_speed(pace::Speed speed) {
    pacer_.set_speed(speed, hooks_.now_ms());
}

void PacingObserver::call_served(const graphics::ServedCall& call,
                                 const graphics::Framebuffer& /*screen*/) {
    if (call.function != graphics::VideoFunction::LineTo) {
        return;  // 23h changes nothing on screen
    }
    ++screen_version_;
    if (!pace::ends_step(call)) {
        return;  // an erasing line; its step ends with the drawing line that follows
    }
    pacer_.step_completed(hooks_.now_ms());
    while (const auto pause = pacer_.pause(hooks_.now_ms())) {
        give_browser_turn(std::min(*pause, SLICE_MS));
    }
}

void PacingObserver::give_browser_turn(double ms) {
    hooks_.sleep(ms);
    if (pause_requested_ && !stop_requested_) {
        while (pause_requested_ && !stop_requested_) {
            hooks_.wait_for_page();
        }
        pacer_.set_speed(pacer_.speed(), hooks_.now_ms());
    }
    pacer_.yielded(hooks_.now_ms());
    if (stop_requested_) {
        throw RunStopped{};
    }
}

}  // namespace linetrail::web
