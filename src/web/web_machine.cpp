#include "web/web_machine.h"

#include <array>
#include <utility>

#include "animation/animation_loop.h"
#include "graphics/graphics_service.h"
#include "platform/clock.h"
#include "platform/interrupts.h"
#include "platform/process_exit.h"
#include "web/pacing_observer.h"
#include "web/trace_recorder.h"

namespace linetrail::web {

struct WebMachine::Run {
    Run(Speed speed, const BrowserHooks& hooks) : pacing(speed, hooks) {
        // The trace sees each call before the pacer may stop the run after it.
        graphics.attach(trace);
        graphics.attach(pacing);
    }

    graphics::GraphicsService graphics;
    TraceRecorder trace;
    PacingObserver pacing;
};

namespace {

// Installs a machine's service and clock for one run and puts both back after it.
class RunScope {
  public:
    RunScope(graphics::GraphicsService& graphics, std::optional<std::uint64_t> fixed_clock)
        : vector_(platform::VIDEO_INTERRUPT, graphics.vector()) {
        platform::set_fixed_clock(fixed_clock);
    }
    ~RunScope() { platform::set_fixed_clock(std::nullopt); }

    RunScope(const RunScope&) = delete;
    RunScope& operator=(const RunScope&) = delete;
    RunScope(RunScope&&) = delete;
    RunScope& operator=(RunScope&&) = delete;

  private:
    platform::ScopedInterruptVector vector_;
};

}  // namespace

WebMachine::WebMachine(BrowserHooks hooks)
    : hooks_(std::move(hooks)), run_(std::make_unique<Run>(DEFAULT_STEPS_PER_SECOND, hooks_)) {}

WebMachine::~WebMachine() = default;

std::optional<int> WebMachine::run(const RunSettings& settings) {
    if (state_ == RunState::Running) {
        return std::nullopt;
    }
    run_ = std::make_unique<Run>(settings.speed, hooks_);
    state_ = RunState::Running;
    std::array<char, 10> name{"linetrail"};
    std::array<char*, 2> argv{name.data(), nullptr};
    try {
        const RunScope scope(run_->graphics, settings.fixed_clock);
        const int status = platform::run_program(linetrail_main, 1, argv.data());
        state_ = RunState::Exited;
        return status;
    } catch (const RunStopped&) {
        state_ = RunState::Stopped;
        return std::nullopt;
    }
}

void WebMachine::set_speed(Speed speed) {
    run_->pacing.set_speed(speed);
}

void WebMachine::request_stop() {
    if (state_ == RunState::Running) {
        run_->pacing.request_stop();
    }
}

const graphics::Framebuffer& WebMachine::screen() const {
    return run_->graphics.screen();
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
