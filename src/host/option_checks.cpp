#include "host/option_checks.h"

#include <array>
#include <filesystem>
#include <system_error>
#include <utility>

#include "host/usage_error.h"

namespace linetrail::host {
namespace {

// Whether two output names lead to one file, however they are spelt ("out" and
// "./out", or a link and its target). Devices such as /dev/null may take several.
bool same_file(const std::string& a, const std::string& b) {
    if (a == "-" || b == "-") {
        return a == b;
    }
    // Spelt the same way is the same file; otherwise compare where both lead.
    const auto resolved = [](const std::string& name) -> std::optional<std::filesystem::path> {
        std::error_code error;
        auto path =
            std::filesystem::weakly_canonical(std::filesystem::absolute(name, error), error);
        return error ? std::nullopt : std::optional(std::move(path));
    };
    const auto path_a = resolved(a);
    const auto path_b = resolved(b);
    if (a != b && (!path_a || !path_b || *path_a != *path_b)) {
        return false;
    }
    std::error_code error;
    return !std::filesystem::exists(a, error) || std::filesystem::is_regular_file(a, error);
}

std::optional<std::string> check_screensaver(const HostOptions& options) {
    if (options.pause && !options.screensaver && options.looping != recording::Looping::Forever) {
        return usage_line("--pause", "needs --screensaver or --loop");
    }
    if (!options.screensaver) {
        return std::nullopt;
    }
    const ScreensaverOptions& saving = *options.screensaver;
    if (options.display == display::DisplayKind::None) {
        return usage_line("--screensaver", "needs a display to show, not none");
    }
    if (options.display == display::DisplayKind::Terminal && (saving.window_id || saving.root)) {
        return usage_line(saving.root ? "--root" : "--window-id",
                          "draws in an X window, not with --display terminal");
    }
    return std::nullopt;
}

std::optional<std::string> check_outputs(const HostOptions& options) {
    const std::array<std::pair<const char*, const std::optional<std::string>*>, 3> outputs{{
        {"--trace", &options.trace_path},
        {"--snapshot", &options.snapshot_path},
        {"--record", &options.record_path},
    }};
    for (const auto& [option, path] : outputs) {
        if (*path && (*path)->empty()) {
            return usage_line(option, "the file name is empty");
        }
    }
    // Two outputs under one name would overwrite each other, and only the last
    // committed would survive: refuse before anything runs.
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        for (std::size_t j = i + 1; j < outputs.size(); ++j) {
            const auto& first = *outputs[i].second;
            const auto& second = *outputs[j].second;
            if (first && second && same_file(*first, *second)) {
                return usage_line(outputs[j].first, std::string("names the same file as ") +
                                                        outputs[i].first + ": '" + *second + "'");
            }
        }
    }
    if (options.display == display::DisplayKind::Terminal && options.trace_path == "-") {
        return usage_line("--trace",
                          "'-' is standard output, where --display terminal shows the screen");
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> cross_check(const HostOptions& options) {
    if (auto fault = check_screensaver(options)) {
        return fault;
    }
    return check_outputs(options);
}

}  // namespace linetrail::host
