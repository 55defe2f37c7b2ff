#include "display/display_settings.h"

#include <unistd.h>

#include <array>
#include <utility>

namespace linetrail::display {

DisplayKind default_display_kind() {
    return ::isatty(STDOUT_FILENO) == 1 ? DisplayKind::Terminal : DisplayKind::None;
}

std::optional<GraphicsRequest> graphics_request_named(std::string_view name) {
    static constexpr std::array<std::pair<std::string_view, GraphicsRequest>, 7> NAMES{{
        {"auto", GraphicsRequest::Auto},
        {"kitty", GraphicsRequest::Kitty},
        {"sixel", GraphicsRequest::Sixel},
        {"symbols", GraphicsRequest::Symbols},
        {"braille", GraphicsRequest::Braille},
        {"blocks", GraphicsRequest::Blocks},
        {"ascii", GraphicsRequest::Ascii},
    }};
    for (const auto& [text, request] : NAMES) {
        if (text == name) {
            return request;
        }
    }
    return std::nullopt;
}

}  // namespace linetrail::display
