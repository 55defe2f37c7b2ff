#include "web/web_machine.h"

#include <array>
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

namespace {

// Attaches a run's observers to the service for one run; the trace sees each call
// before the pacer may stop the run after it.
class Attached {
  public:
    Attached(graphics::GraphicsService& graphics, TraceRecorder& trace, PacingObserver& pacing)
        : graphics_(graphics), trace_(trace), pacing_(pacing) {
        graphics_.attach(trace_);
        graphics_.attach(pacing_);
    }
    ~Attached() {
        graphics_.detach(pacing_);
        graphics_.detach(trace_);
    }

    Attached(const Attached&) = delete;
    Attached& operator=(const Attached&) = delete;
    Attached(Attached&&) = delete;
    Attached& operator=(Attached&&) = delete;

  private:
    graphics::GraphicsService& graphics_;
    TraceRecorder& trace_;
    PacingObserver& pacing_;
};

}  // namespace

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
    std::array<char, 10> name{"linetrail"};
    std::array<char*, 2> argv{name.data(), nullptr};
    try {
        const Attached attached(machine_.graphics(), run_->trace, run_->pacing);
        const int status = machine_.run(animation::demo_entry, 1, argv.data());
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
