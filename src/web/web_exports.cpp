// The functions the page calls. Every one but linetrail_web_run returns at once;
// linetrail_web_run runs the whole program and, while it waits between frames,
// hands the browser its turns (Asyncify), so the page calls it asynchronously.
#include <emscripten.h>

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>

#include "monitor/phosphor.h"
#include "web/web_machine.h"

namespace {

using linetrail::pace::Speed;

struct WebHost {
    linetrail::web::WebMachine machine{linetrail::web::BrowserHooks{
        [] { return emscripten_get_now(); },
        [](double ms) { emscripten_sleep(static_cast<unsigned>(std::ceil(ms))); },
    }};
    std::string digest;
};

// The page's one machine, made on first use.
WebHost& host() {
    static WebHost web_host;
    return web_host;
}

Speed speed_from(int steps_per_second) {
    if (steps_per_second <= 0) {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(steps_per_second);
}

}  // namespace

extern "C" {

// Runs the demo. fixed_clock < 0 leaves the clock to the browser; otherwise the
// clock reads that many whole seconds. steps_per_second <= 0 is max speed. Returns
// the exit status, or -1 when the run was stopped or another was still going.
EMSCRIPTEN_KEEPALIVE int linetrail_web_run(double fixed_clock, int steps_per_second) {
    linetrail::web::RunSettings settings;
    if (fixed_clock >= 0) {
        settings.fixed_clock = static_cast<std::uint64_t>(fixed_clock);
    }
    settings.speed = speed_from(steps_per_second);
    return host().machine.run(settings).value_or(-1);
}

EMSCRIPTEN_KEEPALIVE void linetrail_web_set_speed(int steps_per_second) {
    host().machine.set_speed(speed_from(steps_per_second));
}

EMSCRIPTEN_KEEPALIVE void linetrail_web_stop() {
    host().machine.request_stop();
}

// 0 idle, 1 running, 2 exited, 3 stopped.
EMSCRIPTEN_KEEPALIVE int linetrail_web_state() {
    return static_cast<int>(host().machine.state());
}

// The 720 x 348 screen: 90 bytes a row, most significant bit first, 1 = lit.
EMSCRIPTEN_KEEPALIVE const std::uint8_t* linetrail_web_screen() {
    return host().machine.screen().bytes().data();
}

EMSCRIPTEN_KEEPALIVE std::uint32_t linetrail_web_screen_version() {
    return host().machine.screen_version();
}

EMSCRIPTEN_KEEPALIVE double linetrail_web_steps() {
    return static_cast<double>(host().machine.steps());
}

// The last run's trace, NUL-terminated, and its FNV-1a 64 digest in hexadecimal.
EMSCRIPTEN_KEEPALIVE const char* linetrail_web_trace() {
    return host().machine.trace_text().c_str();
}

EMSCRIPTEN_KEEPALIVE const char* linetrail_web_trace_digest() {
    host().digest = host().machine.trace_digest_hex();
    return host().digest.c_str();
}

// The colour lit pixels glow in for phosphor 0 white, 1 green, 2 amber, as 0xRRGGBB.
EMSCRIPTEN_KEEPALIVE std::uint32_t linetrail_web_lit_colour(int phosphor) {
    const auto colour =
        linetrail::monitor::lit_colour(static_cast<linetrail::monitor::Phosphor>(phosphor));
    return (std::uint32_t{colour.r} << 16U) | (std::uint32_t{colour.g} << 8U) | colour.b;
}

}  // extern "C"
