#include "machine_needs.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string_view>

namespace linetrail::testing {
namespace {

namespace fs = std::filesystem;

// Whether PATH has an executable file named `name`, as the shell would find it.
bool on_path(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string_view folders = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
    while (true) {
        const auto colon = folders.find(':');
        const std::string_view folder = folders.substr(0, colon);
        // An empty entry is the current folder, as for the shell.
        const fs::path candidate = fs::path(folder.empty() ? "." : std::string(folder)) / name;
        std::error_code error;
        if (::access(candidate.c_str(), X_OK) == 0 && !fs::is_directory(candidate, error)) {
            return true;
        }
        if (colon == std::string_view::npos) {
            return false;
        }
        folders.remove_prefix(colon + 1);
    }
}

bool present(const MachineNeed& need) {
    if (need.program_or_path.starts_with('/')) {
        std::error_code error;
        return fs::exists(need.program_or_path, error);
    }
    return on_path(need.program_or_path);
}

}  // namespace

std::string missing_from_machine(const std::vector<MachineNeed>& needs) {
    std::string things;
    std::vector<std::string> packages;
    for (const MachineNeed& need : needs) {
        if (present(need)) {
            continue;
        }
        things += (things.empty() ? "" : ", ") + need.program_or_path;
        if (std::find(packages.begin(), packages.end(), need.package) == packages.end()) {
            packages.push_back(need.package);
        }
    }
    if (things.empty()) {
        return {};
    }
    std::string line = "this machine lacks " + things + ": install the Debian package";
    line += packages.size() > 1 ? "s" : "";
    for (const std::string& package : packages) {
        line += " " + package;
    }
    return line + " (scripts/install-deps test installs what the tests need)";
}

}  // namespace linetrail::testing
