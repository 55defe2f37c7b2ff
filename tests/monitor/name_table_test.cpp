#include "monitor/name_table.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string_view>

#include "monitor/phosphor.h"

namespace linetrail::monitor {
namespace {

// Each name gives its value and each value its name, and no two share either: what
// the command line reads and the page is told are one list.
template <typename Value, std::size_t N>
void expect_one_to_one(const NameTable<Value, N>& table) {
    std::set<std::string_view> names;
    std::set<Value> values;
    for (const auto& [name, value] : table) {
        EXPECT_TRUE(names.insert(name).second) << "two values named " << name;
        EXPECT_TRUE(values.insert(value).second) << name << " names a value named already";
        EXPECT_EQ(value_named(table, name), value) << name;
        EXPECT_EQ(name_of(table, value), name) << name;
    }
}

TEST(NameTable, EveryTableIsOneToOne) {
    expect_one_to_one(PHOSPHOR_NAMES);
    expect_one_to_one(ASPECT_NAMES);
}

enum class Shade : std::uint8_t { Light, Dark, Unlisted };

constexpr NameTable<Shade, 2> SHADES{{{"light", Shade::Light}, {"dark", Shade::Dark}}};

TEST(NameTable, WhatTheTableLeavesOutHasNoNameAndNoValue) {
    EXPECT_EQ(name_of(SHADES, Shade::Unlisted), "");
    EXPECT_EQ(value_named(SHADES, ""), std::nullopt);
    EXPECT_EQ(value_named(SHADES, "Dark"), std::nullopt) << "names are matched exactly";
    EXPECT_EQ(value_named(SHADES, "dark"), Shade::Dark);
}

}  // namespace
}  // namespace linetrail::monitor
