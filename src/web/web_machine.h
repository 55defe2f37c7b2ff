#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "graphics/framebuffer.h"
#include "machine/machine.h"
#include "monitor/name_table.h"
#include "pace/step.h"
#include "web/browser_hooks.h"

namespace linetrail::web {

struct RunSettings {
    std::optional<std::uint64_t> fixed_clock;  // nullopt: the program reads the browser's clock
    pace::Speed speed = pace::DEFAULT_STEPS_PER_SECOND;
};

// Paused: running, and asked to pause (it waits from its next turn until resumed).
enum class RunState : std::uint8_t { Idle, Running, Exited, Stopped, Paused };

// The names the page knows the states by.
inline constexpr monitor::NameTable<RunState, 5> RUN_STATE_NAMES{{
    {"idle", RunState::Idle},
    {"running", RunState::Running},
    {"exited", RunState::Exited},
    {"stopped", RunState::Stopped},
    {"paused", RunState::Paused},
}};

// The stand-in PC in the page: one machine::Machine for the page's lifetime, which
// puts back the vector and the clock it found when it goes. Each run starts the
// program from power-on (a dark screen) with the clock as its settings say, a fresh
// trace recorder and a fresh pacing observer. When a run ends (the program exits, or
// the page stops it) its screen and trace stay readable until the next run starts.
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
    void set_speed(pace::Speed speed);
    void request_stop();
    void request_pause();
    void resume();

    [[nodiscard]] RunState state() const;
    [[nodiscard]] const graphics::Framebuffer& screen() const;
    [[nodiscard]] std::uint32_t screen_version() const;
    [[nodiscard]] std::uint64_t steps() const;
    [[nodiscard]] const std::string& trace_text() const;
    [[nodiscard]] std::string trace_digest_hex() const;

  private:
    struct Run;

    BrowserHooks hooks_;
    machine::Machine machine_;
    std::unique_ptr<Run> run_;  // before the first run, an idle one: no trace
    RunState state_ = RunState::Idle;
};

}  // namespace linetrail::web
