#include "web/trace_recorder.h"

#include <array>
#include <charconv>
#include <string_view>

namespace linetrail::web {

namespace {

void append_number(std::string& text, int value) {
    std::array<char, 8> digits{};
    const auto result = std::to_chars(digits.data(), digits.data() + digits.size(), value);
    text.append(digits.data(), result.ptr);
}

}  // namespace

void TraceRecorder::call_served(const graphics::ServedCall& call,
                                const graphics::Framebuffer& /*screen*/) {
    const std::size_t start = text_.size();
    const bool move = call.function == graphics::VideoFunction::MoveTo;
    text_.append(move ? "move_to " : "line_to ");
    append_number(text_, call.x);
    text_.push_back(' ');
    append_number(text_, call.y);
    if (move) {
        text_.push_back(' ');
        append_number(text_, call.colour);
    }
    text_.push_back('\n');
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
