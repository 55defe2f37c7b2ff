#include "host/option_values.h"

#include <charconv>
#include <limits>
#include <system_error>

#include "animation/constants.h"
#include "display/display_settings.h"
#include "monitor/name_table.h"
#include "monitor/phosphor.h"

namespace linetrail::host {

std::uint64_t last_seed() {
    return static_cast<std::uint64_t>(animation::SEED_MODULUS - 1);
}

std::optional<std::uint64_t> parse_whole_number(std::string_view text, std::uint64_t limit) {
    if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size() || value > limit) {
        return std::nullopt;
    }
    return value;
}

std::optional<std::chrono::milliseconds> parse_pause(std::string_view text) {
    const std::size_t point = text.find('.');
    const auto whole = parse_whole_number(text.substr(0, point), MAX_PAUSE_SECONDS);
    std::uint64_t thousandths = 0;
    if (point != std::string_view::npos) {
        const std::string_view fraction = text.substr(point + 1);
        const auto digits = parse_whole_number(fraction, 999);
        if (!digits || fraction.size() > 3) {
            return std::nullopt;
        }
        thousandths = *digits;
        for (std::size_t i = fraction.size(); i < 3; ++i) {
            thousandths *= 10;
        }
    }
    if (!whole || (*whole == MAX_PAUSE_SECONDS && thousandths > 0)) {
        return std::nullopt;
    }
    return std::chrono::milliseconds(*whole * 1000 + thousandths);
}

bool is_speed(std::string_view text) {
    const auto steps = parse_whole_number(text, MAX_STEPS_PER_SECOND);
    return text == "max" || (steps && *steps > 0);
}

std::optional<unsigned long> parse_window_id(std::string_view text) {
    int base = 10;
    if (text.starts_with("0x") || text.starts_with("0X")) {
        text.remove_prefix(2);
        base = 16;
    }
    unsigned long id = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), id, base);
    // X resource ids have 29 bits; 0 is no window.
    if (text.empty() || error != std::errc{} || end != text.data() + text.size() || id == 0 ||
        id >= (1UL << 29U)) {
        return std::nullopt;
    }
    return id;
}

HostOptions convert_options(const GivenOptions& given) {
    HostOptions options;
    if (given.clock) {
        options.clock = parse_whole_number(*given.clock, std::numeric_limits<std::uint64_t>::max());
    } else if (given.seed) {
        options.clock = parse_whole_number(*given.seed, last_seed());
    }
    if (given.speed == "max") {
        options.steps_per_second = std::nullopt;
    } else {
        options.steps_per_second =
            static_cast<std::uint32_t>(*parse_whole_number(given.speed, MAX_STEPS_PER_SECOND));
    }
    options.phosphor = *monitor::phosphor_named(given.phosphor);
    if (given.display) {
        options.display = monitor::value_named(display::DISPLAY_KIND_NAMES, *given.display);
    }
    if (given.terminal_graphics) {
        options.terminal_graphics = display::graphics_request_named(*given.terminal_graphics);
    }
    options.aspect = *monitor::value_named(monitor::ASPECT_NAMES, given.aspect);
    if (given.exit_when_done) {
        options.when_done = display::WhenDone::Close;
    }
    options.fullscreen = given.fullscreen;
    options.trace_path = given.trace;
    options.snapshot_path = given.snapshot;
    options.record_path = given.record;
    if (given.loop) {
        options.looping = recording::Looping::Forever;
    }
    if (given.pause) {
        options.pause = parse_pause(*given.pause);
    }
    if (given.screensaver) {
        ScreensaverOptions& saving = options.screensaver.emplace();
        saving.pause = options.pause.value_or(ScreensaverOptions::DEFAULT_PAUSE);
        if (given.window_id) {
            saving.window_id = parse_window_id(*given.window_id);
        }
        saving.root = given.root && !saving.window_id;
    }
    return options;
}

}  // namespace linetrail::host
