#include "terminal/chafa_library.h"

#include <dlfcn.h>

#include <string>

#include "display/display.h"

namespace linetrail::terminal {

using display::DisplayUnavailable;
namespace {

std::string last_load_error() {
    const char* error = ::dlerror();
    return error != nullptr ? error : "unknown error";
}

// The function `name` of the loaded library, as a pointer of the type of `entry`.
template <typename Function>
void bind(void* handle, Function& entry, const char* name) {
    (void)::dlerror();
    void* const address = ::dlsym(handle, name);
    if (address == nullptr) {
        throw DisplayUnavailable("cannot draw on the terminal: " + last_load_error());
    }
    entry = reinterpret_cast<Function>(address);  // dlsym's documented use
}

}  // namespace

ChafaLibrary::ChafaLibrary() : ChafaLibrary(LINETRAIL_CHAFA_SONAME) {}

ChafaLibrary::ChafaLibrary(const char* name)
    // RTLD_NODELETE keeps GLib loaded however often displays come and go; RTLD_LOCAL
    // keeps its symbols out of the way of any other library the process loads.
    : handle_(::dlopen(name, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE)) {
    if (handle_ == nullptr) {
        throw DisplayUnavailable("cannot draw on the terminal: " + last_load_error());
    }
    try {
        ChafaFunctions::for_each(functions_, [this](const char* function, auto& entry) {
            bind(handle_, entry, function);
        });
    } catch (...) {
        (void)::dlclose(handle_);
        throw;
    }
}

ChafaLibrary::~ChafaLibrary() {
    (void)::dlclose(handle_);
}

}  // namespace linetrail::terminal
