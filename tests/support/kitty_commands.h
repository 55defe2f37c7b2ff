#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace linetrail::testing {

// Standard base64 (A-Z a-z 0-9 + /, '=' padding) decoded; throws std::runtime_error on
// any other character.
[[nodiscard]] std::vector<std::uint8_t> base64_decoded(std::string_view text);

// One kitty graphics command as a terminal takes it: the keys of its first chunk, and
// the payload of all its chunks joined and decoded from base64.
struct KittyCommand {
    std::map<std::string, std::string> keys;
    std::vector<std::uint8_t> payload;
    std::vector<std::map<std::string, std::string>> chunk_keys;  // every chunk's own
};

// The kitty graphics commands (ESC _ G keys ; data ESC \) in `stream`, in order, each
// with its chunks (m=1 until the last) joined; whatever lies between them is skipped.
// Throws std::runtime_error on a command cut short.
[[nodiscard]] std::vector<KittyCommand> kitty_commands(std::string_view stream);

}  // namespace linetrail::testing
