#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>
#include <utility>

namespace linetrail::monitor {

// The names the values of an enum go by, in the order a person is offered them: the
// one list that the command line accepts and the messages name.
template <typename Value, std::size_t N>
using NameTable = std::array<std::pair<std::string_view, Value>, N>;

// The value `name` names in `table`, or nothing.
template <typename Value, std::size_t N>
[[nodiscard]] constexpr std::optional<Value> value_named(const NameTable<Value, N>& table,
                                                         std::string_view name) {
    for (const auto& [candidate, value] : table) {
        if (candidate == name) {
            return value;
        }
    }
    return std::nullopt;
}

// The name `value` goes by in `table`: empty for a value the table leaves out.
template <typename Value, std::size_t N>
[[nodiscard]] constexpr std::string_view name_of(const NameTable<Value, N>& table, Value value) {
    for (const auto& [name, candidate] : table) {
        if (candidate == value) {
            return name;
        }
    }
    return {};
}

}  // namespace linetrail::monitor
