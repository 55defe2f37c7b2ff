#include "kitty_commands.h"

#include <algorithm>
#include <sstream>
#include <stdexcept>

namespace linetrail::testing {

std::vector<std::uint8_t> base64_decoded(std::string_view text) {
    static constexpr std::string_view DIGITS =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::vector<std::uint8_t> bytes;
    bytes.reserve(text.size() / 4 * 3);
    unsigned bits = 0;
    unsigned count = 0;
    for (const char c : text) {
        if (c == '=') {
            break;
        }
        const std::size_t digit = DIGITS.find(c);
        if (digit == std::string_view::npos) {
            throw std::runtime_error(std::string("not base64: '") + c + "'");
        }
        bits = (bits << 6U) | static_cast<unsigned>(digit);
        count += 6;
        if (count >= 8) {
            count -= 8;
            bytes.push_back(static_cast<std::uint8_t>(bits >> count));
        }
    }
    return bytes;
}

std::vector<KittyCommand> kitty_commands(std::string_view stream) {
    std::vector<KittyCommand> commands;
    std::string payload;
    bool open = false;
    for (std::size_t at = stream.find("\x1b_G"); at != std::string_view::npos;
         at = stream.find("\x1b_G", at)) {
        const std::size_t end = stream.find("\x1b\\", at);
        if (end == std::string_view::npos) {
            throw std::runtime_error("a kitty command cut short");
        }
        const std::string_view body = stream.substr(at + 3, end - at - 3);
        const std::size_t semicolon = std::min(body.find(';'), body.size());
        std::map<std::string, std::string> keys;
        std::istringstream list{std::string(body.substr(0, semicolon))};
        for (std::string pair; std::getline(list, pair, ',');) {
            const std::size_t equals = pair.find('=');
            keys[pair.substr(0, equals)] =
                equals == std::string::npos ? "" : pair.substr(equals + 1);
        }
        if (!open) {
            commands.push_back(KittyCommand{keys, {}, {}});
            open = true;
        }
        commands.back().chunk_keys.push_back(keys);
        if (semicolon < body.size()) {
            payload.append(body.substr(semicolon + 1));
        }
        if (keys["m"] != "1") {
            commands.back().payload = base64_decoded(payload);
            payload.clear();
            open = false;
        }
        at = end + 2;
    }
    if (open) {
        throw std::runtime_error("a kitty command's last chunk never came");
    }
    return commands;
}

}  // namespace linetrail::testing
