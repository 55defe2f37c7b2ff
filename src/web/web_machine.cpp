#include "web/web_machine.h"

#include <utility>

#include "animation/demo_entry.h"
#include "graphics/graphics_service.h"
#include "web/pacing_observer.h"
#include "web/trace_recorder.h"

namespace linetrail::web {

// What one run adds to the machine: its trace and its pacing, attached for the run.
struct WebMachine::Run {
    Run(pace::Speed speed, const BrowserHooks& hooks) : pacing(speed, hooks) {}

    TraceRecorder trace;
    PacingObserver pacing;
};

WebMachine::WebMachine(BrowserHooks hooks)
    : hooks_(std::move(hooks)),
      run_(std::make_unique<Run>(pace::DEFAULT_STEPS_PER_SECOND, hooks_)) {}

WebMachine::~WebMachine() = default;

std::optional<int> WebMachine::run(const RunSettings& settings) {
    if (state_ == RunState::Running) {
        return std::nullopt;
    }
    run_ = std::make_unique<Run>(settings.speed, hooks_);
    state_ = RunState::Running;
    machine_.set_clock(settings.fixed_clock);
    try {
        // The trace sees each call before the pacer may stop the run after it.
        const graphics::Attachment traced(machine_.graphics(), run_->trace);
        const graphics::Attachment paced(machine_.graphics(), run_->pacing);
        const int status = machine_.run(animation::demo_entry);
        state_ = RunState::Exited;
        return status;
    } catch (const RunStopped&) {
        state_ = RunState::Stopped;
        return std::nullopt;
    }
}

void WebMachine::set_speed(pace::Speed speed) {
    run_->pacing.set_speed(speed);
}

void WebMachine::request_stop() {
    if (state_ == RunState::Running) {
        run_->pacing.request_stop();
    }
}

void WebMachine::request_pause() {
    if (state_ == RunState::Running) {
        run_->pacing.request_pause();
    }
}

void WebMachine::resume() {
    run_->pacing.resume();
}

RunState WebMachine::state() const {
    if (state_ == RunState::Running && run_->pacing.pause_requested()) {
        return RunState::Paused;
    }
    return state_;
}

const graphics::Framebuffer& WebMachine::screen() const {
    return machine_.graphics().screen();
}

std::uint32_t WebMachine::screen_version() const {
    return run_->pacing.screen_version();
}

std::uint64_t WebMachine::steps() const {
    return run_->pacing.steps();
}

const std::string& WebMachine::trace_text() const {
    return run_->trace.text();
}

std::string WebMachine::trace_digest_hex() const {
    return run_->trace.digest_hex();
}

}  // namespace linetrail::web
