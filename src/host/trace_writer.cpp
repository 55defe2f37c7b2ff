#include "host/trace_writer.h"

#include <array>
#include <charconv>
#include <string>

namespace linetrail::host {

namespace {

void append_number(std::string& line, int value) {
    std::array<char, 8> digits{};
    const auto result = std::to_chars(digits.data(), digits.data() + digits.size(), value);
    line.append(digits.data(), result.ptr);
}

}  // namespace

void TraceWriter::call_served(const graphics::ServedCall& call,
                              const graphics::Framebuffer& /*screen*/) {
    const bool move = call.function == graphics::VideoFunction::MoveTo;
    line_.assign(move ? "move_to " : "line_to ");
    append_number(line_, call.x);
    line_.push_back(' ');
    append_number(line_, call.y);
    if (move) {
        line_.push_back(' ');
        append_number(line_, call.colour);
    }
    line_.push_back('\n');
    file_.write(line_);
}

}  // namespace linetrail::host
