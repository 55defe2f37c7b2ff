#include "web/trace_recorder.h"

#include <array>
#include <charconv>
#include <string_view>

#include "graphics/trace_line.h"

namespace linetrail::web {

void TraceRecorder::call_served(const graphics::ServedCall& call,
                                const graphics::Framebuffer& /*screen*/) {
    const std::size_t start = text_.size();
    graphics::append_trace_line(text_, call);
    digest_ = fnv1a_64(std::string_view(text_).substr(start), digest_);
    ++calls_;
}

std::string TraceRecorder::digest_hex() const {
    std::array<char, 16> digits{};
    const auto result = std::to_chars(digits.data(), digits.data() + digits.size(), digest_, 16);
    const std::string_view hex(digits.data(), static_cast<std::size_t>(result.ptr - digits.data()));
    return std::string(16 - hex.size(), '0').append(hex);
}

}  // namespace linetrail::web
