#include "graphics/trace_line.h"

#include <array>
#include <charconv>

namespace linetrail::graphics {
namespace {

void append_number(std::string& text, int value) {
    std::array<char, 8> digits{};
    const auto result = std::to_chars(digits.data(), digits.data() + digits.size(), value);
    text.append(digits.data(), result.ptr);
}

}  // namespace

void append_trace_line(std::string& text, const ServedCall& call) {
    const bool move = call.function == VideoFunction::MoveTo;
    text.append(move ? "move_to " : "line_to ");
    append_number(text, call.x);
    text.push_back(' ');
    append_number(text, call.y);
    if (move) {
        text.push_back(' ');
        append_number(text, call.colour);
    }
    text.push_back('\n');
}

}  // namespace linetrail::graphics
