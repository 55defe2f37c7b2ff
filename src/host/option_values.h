#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "host/host_options.h"

namespace linetrail::host {

// The command line's values as the parser captured them, before any is converted:
// an option not given is empty (or its default text), a flag false. Every text here
// has passed its option's own check when the parser is done.
struct GivenOptions {
    std::optional<std::string> clock;
    std::optional<std::string> seed;
    std::optional<std::string> display;
    std::string speed = std::to_string(pace::DEFAULT_STEPS_PER_SECOND);
    std::string phosphor = "white";
    std::optional<std::string> terminal_graphics;
    std::string aspect = "monitor";
    bool exit_when_done = false;
    bool fullscreen = false;
    std::optional<std::string> trace;
    std::optional<std::string> snapshot;
    std::optional<std::string> record;
    bool loop = false;
    bool screensaver = false;
    std::optional<std::string> pause;
    std::optional<std::string> window_id;
    bool root = false;
};

// The largest seed: the clock only selects one, its reading modulo SEED_MODULUS.
[[nodiscard]] std::uint64_t last_seed();

// Digits only: no sign, no spaces, no exponent, within 0..limit.
[[nodiscard]] std::optional<std::uint64_t> parse_whole_number(std::string_view text,
                                                              std::uint64_t limit);

// The most --pause accepts, in whole seconds.
inline constexpr std::uint64_t MAX_PAUSE_SECONDS = 86'400;

// Seconds with up to three decimals ("10", "0.25"), 0..MAX_PAUSE_SECONDS.
[[nodiscard]] std::optional<std::chrono::milliseconds> parse_pause(std::string_view text);

// Whether `text` is a --speed: "max" (no pacing) or 1..MAX_STEPS_PER_SECOND steps a
// second.
[[nodiscard]] bool is_speed(std::string_view text);

// The options the values ask for. Each value must have passed its option's check.
[[nodiscard]] HostOptions convert_options(const GivenOptions& given);

}  // namespace linetrail::host
