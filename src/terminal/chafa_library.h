#pragma once

#include <chafa.h>

namespace linetrail::terminal {

// The functions of chafa (and of the GLib it comes with) that the terminal display
// uses, listed once: each NAME is the library's chafa_NAME, and this list makes both
// the members below and the loading of each (one more use is one more line here).
// NOLINTNEXTLINE(cppcoreguidelines-macro-usage): a name is needed as text and as code
#define LINETRAIL_CHAFA_FUNCTIONS(F)           \
    F(set_n_threads)                           \
    F(term_db_get_default)                     \
    F(term_db_detect)                          \
    F(term_info_have_seq)                      \
    F(term_info_unref)                         \
    F(symbol_map_new)                          \
    F(symbol_map_add_by_tags)                  \
    F(symbol_map_unref)                        \
    F(canvas_config_new)                       \
    F(canvas_config_unref)                     \
    F(canvas_config_set_geometry)              \
    F(canvas_config_set_canvas_mode)           \
    F(canvas_config_set_pixel_mode)            \
    F(canvas_config_set_symbol_map)            \
    F(canvas_config_set_fg_only_enabled)       \
    F(canvas_config_set_fg_color)              \
    F(canvas_config_set_bg_color)              \
    F(canvas_config_set_dither_mode)           \
    F(canvas_config_set_preprocessing_enabled) \
    F(canvas_config_set_work_factor)           \
    F(canvas_new)                              \
    F(canvas_draw_all_pixels)                  \
    F(canvas_get_char_at)                      \
    F(canvas_unref)

// Each member has the type of the library function of the same name.
struct ChafaFunctions {
// A declarator cannot be put in parentheses.
// NOLINTNEXTLINE(cppcoreguidelines-macro-usage,bugprone-macro-parentheses)
#define LINETRAIL_CHAFA_MEMBER(name) decltype(&::chafa_##name) name = nullptr;
    LINETRAIL_CHAFA_FUNCTIONS(LINETRAIL_CHAFA_MEMBER)
#undef LINETRAIL_CHAFA_MEMBER

    // Calls visit(library_name, member) for each function of `functions` (const or
    // not), in the list's order.
    template <typename Functions, typename Visit>
    static void for_each(Functions& functions, Visit&& visit) {
// NOLINTNEXTLINE(cppcoreguidelines-macro-usage)
#define LINETRAIL_CHAFA_VISIT(name) visit("chafa_" #name, functions.name);
        LINETRAIL_CHAFA_FUNCTIONS(LINETRAIL_CHAFA_VISIT)
#undef LINETRAIL_CHAFA_VISIT
    }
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
