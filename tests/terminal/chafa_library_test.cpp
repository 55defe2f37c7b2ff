#include "terminal/chafa_library.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>

#include "display/display.h"

namespace linetrail::terminal {

using display::DisplayUnavailable;
namespace {

// What a ChafaLibrary of `name` throws, or "" when it loads.
std::string load_error(const char* name) {
    try {
        const ChafaLibrary chafa(name);
        return "";
    } catch (const DisplayUnavailable& error) {
        return error.what();
    }
}

TEST(ChafaLibrary, ALibraryThatIsNotThereIsNamedInTheError) {
    const std::string error = load_error("libchafa-not-installed.so.0");
    EXPECT_TRUE(error.starts_with("cannot draw on the terminal: ")) << error;
    EXPECT_NE(error.find("libchafa-not-installed.so.0"), std::string::npos) << error;
}

TEST(ChafaLibrary, ALibraryWithoutChafasFunctionsIsRefused) {
    // The C maths library loads, but has none of them.
    const std::string error = load_error("libm.so.6");
    EXPECT_NE(error.find("chafa_set_n_threads"), std::string::npos) << error;
}

TEST(ChafaLibrary, TheBuiltAgainstChafaLoadsAndWorksMoreThanOnce) {
    const ChafaLibrary first;
    const ChafaLibrary second;
    ChafaSymbolMap* map = second->symbol_map_new();
    ASSERT_NE(map, nullptr);
    second->symbol_map_add_by_tags(map, CHAFA_SYMBOL_TAG_BRAILLE);
    second->symbol_map_unref(map);
    ChafaCanvasConfig* config = first->canvas_config_new();
    ASSERT_NE(config, nullptr);
    first->canvas_config_unref(config);
}

// Every function of the list is loaded, and is the library's function of its name.
TEST(ChafaLibrary, EveryListedFunctionIsTheLibrarysOwn) {
    const ChafaLibrary chafa;
    Dl_info loaded{};
    ASSERT_NE(::dladdr(reinterpret_cast<void*>(chafa->canvas_new), &loaded), 0);
    void* const library = ::dlopen(loaded.dli_fname, RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(library, nullptr) << loaded.dli_fname;
    int listed = 0;
    ChafaFunctions::for_each(chafa.functions(), [&](const char* name, const auto& entry) {
        ++listed;
        EXPECT_EQ(reinterpret_cast<void*>(entry), ::dlsym(library, name)) << name;
    });
    EXPECT_GT(listed, 0);
    (void)::dlclose(library);
}

}  // namespace
}  // namespace linetrail::terminal
