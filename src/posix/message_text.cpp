#include "posix/message_text.h"

namespace linetrail::posix {

std::string one_line(std::string_view text) {
    static constexpr std::string_view HEX_DIGITS = "0123456789abcdef";
    std::string line;
    line.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\n') {
            line.append("\\n");
        } else if (byte < 0x20 || byte == 0x7F) {
            line.append("\\x");
            line.push_back(HEX_DIGITS[byte >> 4U]);
            line.push_back(HEX_DIGITS[byte & 0xFU]);
        } else {
            line.push_back(c);
        }
    }
    return line;
}

}  // namespace linetrail::posix
