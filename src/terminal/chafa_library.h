#pragma once

#include <chafa.h>

namespace linetrail::terminal {

// The functions of chafa (and of the GLib it comes with) that the terminal display
// uses, each with the type of the library function of the same name.
struct ChafaFunctions {
    decltype(&::chafa_set_n_threads) set_n_threads = nullptr;
    decltype(&::chafa_term_db_get_default) term_db_get_default = nullptr;
    decltype(&::chafa_term_db_detect) term_db_detect = nullptr;
    decltype(&::chafa_term_info_have_seq) term_info_have_seq = nullptr;
    decltype(&::chafa_term_info_unref) term_info_unref = nullptr;
    decltype(&::chafa_symbol_map_new) symbol_map_new = nullptr;
    decltype(&::chafa_symbol_map_add_by_tags) symbol_map_add_by_tags = nullptr;
    decltype(&::chafa_symbol_map_unref) symbol_map_unref = nullptr;
    decltype(&::chafa_canvas_config_new) canvas_config_new = nullptr;
    decltype(&::chafa_canvas_config_unref) canvas_config_unref = nullptr;
    decltype(&::chafa_canvas_config_set_geometry) canvas_config_set_geometry = nullptr;
    decltype(&::chafa_canvas_config_set_canvas_mode) canvas_config_set_canvas_mode = nullptr;
    decltype(&::chafa_canvas_config_set_pixel_mode) canvas_config_set_pixel_mode = nullptr;
    decltype(&::chafa_canvas_config_set_symbol_map) canvas_config_set_symbol_map = nullptr;
    decltype(&::chafa_canvas_config_set_fg_only_enabled) canvas_config_set_fg_only_enabled =
        nullptr;
    decltype(&::chafa_canvas_config_set_fg_color) canvas_config_set_fg_color = nullptr;
    decltype(&::chafa_canvas_config_set_bg_color) canvas_config_set_bg_color = nullptr;
    decltype(&::chafa_canvas_config_set_dither_mode) canvas_config_set_dither_mode = nullptr;
    decltype(&::chafa_canvas_config_set_preprocessing_enabled)
        canvas_config_set_preprocessing_enabled = nullptr;
    decltype(&::chafa_canvas_config_set_work_factor) canvas_config_set_work_factor = nullptr;
    decltype(&::chafa_canvas_new) canvas_new = nullptr;
    decltype(&::chafa_canvas_draw_all_pixels) canvas_draw_all_pixels = nullptr;
    decltype(&::chafa_canvas_get_char_at) canvas_get_char_at = nullptr;
    decltype(&::chafa_canvas_unref) canvas_unref = nullptr;
};

// chafa, loaded when a terminal display is made rather than when the program starts:
// a run that never draws on a terminal does not map chafa, GLib and PCRE2, relocate
// them or run GLib's initialisation, which would cost a headless run a good part of
// its time. Its functions are reached through ->.
//
// The library stays loaded until the process ends, as GLib cannot be unloaded safely;
// a second ChafaLibrary shares the loaded one.
class ChafaLibrary {
  public:
    // Loads the chafa this program was built against, or the library of that name.
    // Throws DisplayUnavailable, naming the library and the reason, when it or one of
    // its functions cannot be loaded.
    ChafaLibrary();
    explicit ChafaLibrary(const char* name);
    ~ChafaLibrary();

    ChafaLibrary(const ChafaLibrary&) = delete;
    ChafaLibrary& operator=(const ChafaLibrary&) = delete;
    ChafaLibrary(ChafaLibrary&&) = delete;
    ChafaLibrary& operator=(ChafaLibrary&&) = delete;

    [[nodiscard]] const ChafaFunctions& functions() const { return functions_; }
    const ChafaFunctions* operator->() const { return &functions_; }

  private:
    void* handle_ = nullptr;
    ChafaFunctions functions_;
};

}  // namespace linetrail::terminal
