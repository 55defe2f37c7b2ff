// The functions the page calls. Every one but linetrail_web_run returns at once;
// linetrail_web_run runs the whole program and, while it waits between frames,
// hands the browser its turns (Asyncify), so the page calls it asynchronously.
#include <emscripten.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "graphics/rect.h"
#include "monitor/name_table.h"
#include "monitor/phosphor.h"
#include "monitor/picture_scale.h"
#include "web/canvas_image.h"
#include "web/web_machine.h"

// clang-format off
// Waits at least ms milliseconds on one timer, handing the browser the turn meanwhile
// (0 yields once). The delay is rounded up to whole milliseconds: a timer of the exact
// fraction may fire a little before the step is due by the run's clock, and the run
// would set another for the rest. linetrail_cut_sleep() ends the wait at once, its
// timer cleared, so no callback of it is left to come.
EM_ASYNC_JS(void, linetrail_sleep, (double ms), {
    await new Promise(function(resolve) {
        var timer = setTimeout(function() {
            Module.linetrailCutSleep = null;
            resolve();
        }, Math.ceil(ms));
        Module.linetrailCutSleep = function() {
            clearTimeout(timer);
            Module.linetrailCutSleep = null;
            resolve();
        };
    });
});

EM_JS(void, linetrail_cut_sleep, (), {
    if (Module.linetrailCutSleep) Module.linetrailCutSleep();
});

// Hands the browser the turn until the page wakes the run, with no timer meanwhile;
// the page hears that the run is waiting through Module.linetrailWaiting.
EM_ASYNC_JS(void, linetrail_wait_for_page, (), {
    await new Promise(function(resolve) {
        Module.linetrailWake = resolve;
        if (Module.linetrailWaiting) Module.linetrailWaiting();
    });
    Module.linetrailWake = null;
});

// The run is about to give the browser a turn: the page brings its canvas up to the
// screen now, so a step shows as soon as it is drawn, with no frame callback of its own.
EM_JS(void, linetrail_present, (), {
    if (Module.linetrailPresent) Module.linetrailPresent();
});

EM_JS(void, linetrail_wake_run, (), {
    if (Module.linetrailWake) Module.linetrailWake();
});
// clang-format on

namespace {

using linetrail::pace::Speed;

struct WebHost {
    linetrail::web::WebMachine machine{linetrail::web::BrowserHooks{
        [] { return emscripten_get_now(); },
        [](double ms) {
            linetrail_present();
            linetrail_sleep(ms);
        },
        [] { linetrail_wait_for_page(); },
    }};
    linetrail::web::CanvasImage canvas;
    std::vector<std::int32_t> update_rects;
    const std::uint8_t* update_pixels = nullptr;
    std::array<std::int32_t, 4> fitted{};
    std::string digest;
    std::string name;
};

// A rectangle as the page reads it: x, y, width, height.
const std::int32_t* for_page(const linetrail::graphics::Rect& rect,
                             std::array<std::int32_t, 4>& out) {
    out = {rect.x, rect.y, rect.width, rect.height};
    return out.data();
}

// The page's one machine, made on first use.
WebHost& host() {
    static WebHost web_host;
    return web_host;
}

// The page passes a value of a table's enum as its place in the table; a place past
// the end is the table's first (its default), so no wrong number reaches a switch.
template <typename Value, std::size_t N>
Value value_from_page(const linetrail::monitor::NameTable<Value, N>& table, int place) {
    return place >= 0 && static_cast<std::size_t>(place) < N
               ? table[static_cast<std::size_t>(place)].second
               : table.front().second;
}

// The name at `place` in the table, NUL-terminated, or null past its end.
template <typename Value, std::size_t N>
const char* name_for_page(const linetrail::monitor::NameTable<Value, N>& table, int place) {
    if (place < 0 || static_cast<std::size_t>(place) >= N) {
        return nullptr;
    }
    host().name = table[static_cast<std::size_t>(place)].first;
    return host().name.c_str();
}

linetrail::monitor::Rgb lit_from_page(int phosphor) {
    return linetrail::monitor::lit_colour(
        value_from_page(linetrail::monitor::PHOSPHOR_NAMES, phosphor));
}

Speed speed_from(int steps_per_second) {
    if (steps_per_second <= 0) {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(steps_per_second);
}

}  // namespace

extern "C" {

// Runs the demo with the clock fixed at clock_high * 2^32 + clock_low whole seconds
// (each half below 2^32, so the page passes any 64-bit reading exactly).
// steps_per_second <= 0 is max speed. Returns the exit status, or -1 when the run
// was stopped or another was still going.
EMSCRIPTEN_KEEPALIVE int linetrail_web_run(std::uint32_t clock_high, std::uint32_t clock_low,
                                           int steps_per_second) {
    linetrail::web::RunSettings settings;
    settings.fixed_clock = (std::uint64_t{clock_high} << 32U) | clock_low;
    settings.speed = speed_from(steps_per_second);
    return host().machine.run(settings).value_or(-1);
}

EMSCRIPTEN_KEEPALIVE void linetrail_web_set_speed(int steps_per_second) {
    host().machine.set_speed(speed_from(steps_per_second));
}

EMSCRIPTEN_KEEPALIVE void linetrail_web_stop() {
    host().machine.request_stop();
    linetrail_cut_sleep();
    linetrail_wake_run();
}

// The run waits, without timers, until resumed or stopped: the wait for its next
// step is cut short, so the run goes straight into that wait and no callback of the
// step's is left to come.
EMSCRIPTEN_KEEPALIVE void linetrail_web_pause() {
    host().machine.request_pause();
    if (host().machine.state() == linetrail::web::RunState::Paused) {
        linetrail_cut_sleep();
    }
}

EMSCRIPTEN_KEEPALIVE void linetrail_web_resume() {
    host().machine.resume();
    linetrail_wake_run();
}

// The run's state by its name: idle, running, exited, stopped or paused.
EMSCRIPTEN_KEEPALIVE const char* linetrail_web_state() {
    host().name =
        linetrail::monitor::name_of(linetrail::web::RUN_STATE_NAMES, host().machine.state());
    return host().name.c_str();
}

// The phosphors and the pixel shapes by name, as the command line spells them, in the
// order it lists them: the name at `place`, or null past the last (valid until the
// next call). The other functions take a phosphor or a pixel shape as its place.
EMSCRIPTEN_KEEPALIVE const char* linetrail_web_phosphor_name(int place) {
    return name_for_page(linetrail::monitor::PHOSPHOR_NAMES, place);
}

EMSCRIPTEN_KEEPALIVE const char* linetrail_web_aspect_name(int place) {
    return name_for_page(linetrail::monitor::ASPECT_NAMES, place);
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

// The whole screen drawn at width x height in the phosphor at that place: RGBA
// bytes row by row, valid until the next call; null for a size no canvas has. For
// files: the canvas takes linetrail_web_update.
EMSCRIPTEN_KEEPALIVE const std::uint8_t* linetrail_web_render(int width, int height, int phosphor) {
    const auto lit = lit_from_page(phosphor);
    const auto rgba = host().canvas.render(host().machine.screen(), {width, height}, lit);
    return rgba.empty() ? nullptr : rgba.data();
}

// Brings the canvas's picture (width x height, phosphor as above) up to the screen:
// the number of rectangles that changed since the last update (0: nothing did), whose
// places linetrail_web_update_rects() then gives; linetrail_web_update_pixels() gives
// the whole picture's RGBA rows, of which those rectangles are to be put over what the
// canvas holds. After a change of size or phosphor, or linetrail_web_forget(), it is
// one rectangle, the whole picture.
EMSCRIPTEN_KEEPALIVE int linetrail_web_update(int width, int height, int phosphor) {
    const auto lit = lit_from_page(phosphor);
    const auto update = host().canvas.update(host().machine.screen(), {width, height}, lit);
    host().update_rects.clear();
    for (const linetrail::graphics::Rect& rect : update.rects) {
        host().update_rects.insert(host().update_rects.end(),
                                   {rect.x, rect.y, rect.width, rect.height});
    }
    host().update_pixels = update.rgba.data();
    return static_cast<int>(update.rects.size());
}

// The last update's rectangles: four 32-bit integers each, x, y, width, height.
EMSCRIPTEN_KEEPALIVE const std::int32_t* linetrail_web_update_rects() {
    return host().update_rects.data();
}

EMSCRIPTEN_KEEPALIVE const std::uint8_t* linetrail_web_update_pixels() {
    return host().update_pixels;
}

// The canvas lost what it held: the next update is the whole picture.
EMSCRIPTEN_KEEPALIVE void linetrail_web_forget() {
    host().canvas.forget();
}

// Where the picture goes in a room of width x height device pixels, in the pixel shape at
// that place: four 32-bit integers x, y, width, height, as
// every display fits it.
EMSCRIPTEN_KEEPALIVE const std::int32_t* linetrail_web_fit(int width, int height, int aspect) {
    const auto shape = value_from_page(linetrail::monitor::ASPECT_NAMES, aspect);
    return for_page(linetrail::monitor::fit_picture_rect({width, height}, shape), host().fitted);
}

// The width alone of that fit, for comparing rooms.
EMSCRIPTEN_KEEPALIVE int linetrail_web_fit_width(int width, int height, int aspect) {
    return linetrail_web_fit(width, height, aspect)[2];
}

// The colour lit pixels glow in for the phosphor, as 0xRRGGBB.
EMSCRIPTEN_KEEPALIVE std::uint32_t linetrail_web_lit_colour(int phosphor) {
    const auto colour = lit_from_page(phosphor);
    return (std::uint32_t{colour.r} << 16U) | (std::uint32_t{colour.g} << 8U) | colour.b;
}

}  // extern "C"
