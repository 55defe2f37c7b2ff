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
    entry = reinterpret_cast<Function>(address);  // NOLINT: dlsym's documented use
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
        bind(handle_, functions_.set_n_threads, "chafa_set_n_threads");
        bind(handle_, functions_.term_db_get_default, "chafa_term_db_get_default");
        bind(handle_, functions_.term_db_detect, "chafa_term_db_detect");
        bind(handle_, functions_.term_info_have_seq, "chafa_term_info_have_seq");
        bind(handle_, functions_.term_info_unref, "chafa_term_info_unref");
        bind(handle_, functions_.symbol_map_new, "chafa_symbol_map_new");
        bind(handle_, functions_.symbol_map_add_by_tags, "chafa_symbol_map_add_by_tags");
        bind(handle_, functions_.symbol_map_unref, "chafa_symbol_map_unref");
        bind(handle_, functions_.canvas_config_new, "chafa_canvas_config_new");
        bind(handle_, functions_.canvas_config_unref, "chafa_canvas_config_unref");
        bind(handle_, functions_.canvas_config_set_geometry, "chafa_canvas_config_set_geometry");
        bind(handle_, functions_.canvas_config_set_canvas_mode,
             "chafa_canvas_config_set_canvas_mode");
        bind(handle_, functions_.canvas_config_set_pixel_mode,
             "chafa_canvas_config_set_pixel_mode");
        bind(handle_, functions_.canvas_config_set_symbol_map,
             "chafa_canvas_config_set_symbol_map");
        bind(handle_, functions_.canvas_config_set_fg_only_enabled,
             "chafa_canvas_config_set_fg_only_enabled");
        bind(handle_, functions_.canvas_config_set_fg_color, "chafa_canvas_config_set_fg_color");
        bind(handle_, functions_.canvas_config_set_bg_color, "chafa_canvas_config_set_bg_color");
        bind(handle_, functions_.canvas_config_set_dither_mode,
             "chafa_canvas_config_set_dither_mode");
        bind(handle_, functions_.canvas_config_set_preprocessing_enabled,
             "chafa_canvas_config_set_preprocessing_enabled");
        bind(handle_, functions_.canvas_config_set_work_factor,
             "chafa_canvas_config_set_work_factor");
        bind(handle_, functions_.canvas_new, "chafa_canvas_new");
        bind(handle_, functions_.canvas_draw_all_pixels, "chafa_canvas_draw_all_pixels");
        bind(handle_, functions_.canvas_get_char_at, "chafa_canvas_get_char_at");
        bind(handle_, functions_.canvas_unref, "chafa_canvas_unref");
    } catch (...) {
        (void)::dlclose(handle_);
        throw;
    }
}

ChafaLibrary::~ChafaLibrary() {
    (void)::dlclose(handle_);
}

}  // namespace linetrail::terminal
