#pragma once

#include <cstdint>
#include <string_view>

namespace linetrail::web {

// FNV-1a, 64-bit: start from FNV1A_OFFSET and, for every byte, xor it in and
// multiply by FNV1A_PRIME (mod 2^64). Feeding text in pieces gives the same digest
// as feeding it whole.
inline constexpr std::uint64_t FNV1A_OFFSET = 0xcbf29ce484222325ULL;
inline constexpr std::uint64_t FNV1A_PRIME = 0x100000001b3ULL;

[[nodiscard]] constexpr std::uint64_t fnv1a_64(std::string_view text,
                                               std::uint64_t digest = FNV1A_OFFSET) {
    for (const char c : text) {
        digest ^= static_cast<unsigned char>(c);
        digest *= FNV1A_PRIME;
    }
    return digest;
}

}  // namespace linetrail::web
