#include "window_module.h"

#include <dlfcn.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "host/version.h"

namespace linetrail::apps {
namespace {

std::string load_error() {
    const char* error = ::dlerror();
    return error != nullptr ? error : "unknown error";
}

// Where the module is: LINETRAIL_WINDOW_MODULE, relative to the folder of the
// executable itself (links followed, so linetrail-saver finds it too).
std::filesystem::path module_path() {
    std::error_code error;
    const auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) {
        throw display::DisplayUnavailable("cannot open a window: cannot find this program (" +
                                          error.message() + ")");
    }
    return (executable.parent_path() / LINETRAIL_WINDOW_MODULE).lexically_normal();
}

const WindowModule& window_module() {
    const auto path = module_path();
    // RTLD_NODELETE: the displays' code, SDL and Xlib stay mapped however often
    // displays come and go (neither SDL nor Xlib can be unloaded safely), so the handle
    // is closed at once; RTLD_LOCAL keeps their symbols out of the way of the rest.
    void* const handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (handle == nullptr) {
        throw display::DisplayUnavailable("cannot open a window: " + load_error());
    }
    (void)::dlerror();
    void* const entry = ::dlsym(handle, WINDOW_MODULE_ENTRY);
    const std::string missing = entry == nullptr ? load_error() : "";
    (void)::dlclose(handle);
    if (entry == nullptr) {
        throw display::DisplayUnavailable("cannot open a window: " + missing);
    }
    const WindowModule& module =
        *reinterpret_cast<WindowModuleEntry>(entry)();  // NOLINT: dlsym's documented use
    if (module.version != host::VERSION) {
        throw display::DisplayUnavailable("cannot open a window: " + path.string() +
                                          " is from linetrail " + module.version + ", not " +
                                          std::string(host::VERSION));
    }
    return module;
}

}  // namespace

std::unique_ptr<display::Display> make_window_display(const display::DisplaySettings& settings) {
    return window_module().window(settings);
}

std::unique_ptr<display::Display> make_x11_window_display(const display::DisplaySettings& settings,
                                                          bool root, unsigned long id) {
    return window_module().x11_window(settings, root, id);
}

}  // namespace linetrail::apps
