#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "graphics/framebuffer.h"
#include "web/browser_hooks.h"
#include "web/step_pacer.h"

namespace linetrail::web {

struct RunSettings {
    std::optional<std::uint64_t> fixed_clock;  // nullopt: the program reads the browser's clock
    Speed speed = DEFAULT_STEPS_PER_SECOND;
};

enum class RunState : std::uint8_t { Idle, Running, Exited, Stopped };

// The stand-in PC in the page. Each run gets a fresh machine: the graphics service
// on a dark screen installed at interrupt 10h, the clock as the settings say, a trace
// recorder and the pacing observer. When the run ends (the program exits, or the page
// stops it) the vector is put back and the clock is the browser's again; the last run's screen and
// trace stay readable until the next run starts.
class WebMachine {
  public:
    explicit WebMachine(BrowserHooks hooks);
    ~WebMachine();

    WebMachine(const WebMachine&) = delete;
    WebMachine& operator=(const WebMachine&) = delete;
    WebMachine(WebMachine&&) = delete;
    WebMachine& operator=(WebMachine&&) = delete;

    // Runs the demo to its end: its exit status, or nullopt when it was stopped (or
    // a run is already going, which is left alone).
    [[nodiscard]] std::optional<int> run(const RunSettings& settings);

    // Take effect in the running program at its next step.
    void set_speed(Speed speed);
    void request_stop();

    [[nodiscard]] RunState state() const { return state_; }
    [[nodiscard]] const graphics::Framebuffer& screen() const;
    [[nodiscard]] std::uint32_t screen_version() const;
    [[nodiscard]] std::uint64_t steps() const;
    [[nodiscard]] const std::string& trace_text() const;
    [[nodiscard]] std::string trace_digest_hex() const;

  private:
    struct Run;

    BrowserHooks hooks_;
    std::unique_ptr<Run> run_;  // before the first run, an idle one: dark screen, no trace
    RunState state_ = RunState::Idle;
};

}  // namespace linetrail::web
