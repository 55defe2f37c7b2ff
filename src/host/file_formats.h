#pragma once

#include <optional>
#include <string_view>

namespace linetrail::host {

// The picture or video format the extension of `file_name` names ("JPEG" for
// "final.jpg", case ignored), or nothing when it has no extension or one that names no
// such format: a name says what a file holds to every program that opens it.
[[nodiscard]] std::optional<std::string_view> format_named_by(std::string_view file_name);

}  // namespace linetrail::host
