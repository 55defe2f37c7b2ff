#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace linetrail::recording {

// The colour indices a pixel may take, as a bit mask: bit i set means index i shows
// the pixel correctly. A changed pixel allows one index; an unchanged pixel of a frame
// drawn over the one before allows its own colour and the transparent index.
using IndexChoice = std::uint8_t;

[[nodiscard]] constexpr IndexChoice only(std::uint8_t index) {
    return static_cast<IndexChoice>(1U << index);
}

// GIF's variable-width LZW for images of at most four colours (code size 2), choosing
// each pixel's index among those it allows so that the codes come out few: every code
// is the longest string in the table that the next pixels allow, looked for through
// the table's branches where a pixel allows two indices. The output is the image's
// data sub-blocks (each a length byte, then up to 255 bytes), without the leading code
// size byte or the terminating empty block.
class LzwEncoder {
  public:
    static constexpr int MIN_CODE_SIZE = 2;

    LzwEncoder();

    // Which index a search follows first where a pixel allows two, and which one
    // starts a string when both start equally long ones.
    enum class Preference : std::uint8_t { Lowest, Highest };

    // Encodes one image's pixels, in row order; `choices` must allow at least one of
    // the indices 0..3 for every pixel.
    [[nodiscard]] std::vector<std::uint8_t> encode(std::span<const IndexChoice> choices,
                                                   Preference preference);

  private:
    static constexpr int ALPHABET = 1 << MIN_CODE_SIZE;
    static constexpr std::uint16_t CLEAR_CODE = ALPHABET;
    static constexpr std::uint16_t END_CODE = ALPHABET + 1;
    static constexpr std::uint16_t TABLE_SIZE = 4096;
    static constexpr std::uint16_t NO_CODE = 0;  // never a child: codes 0..3 are roots

    struct Match {
        std::uint16_t code = 0;
        std::size_t length = 0;
    };

    void reset_table();
    [[nodiscard]] Match longest_match(std::span<const IndexChoice> choices, std::size_t from,
                                      std::uint8_t first) const;
    [[nodiscard]] std::uint8_t best_first_index(std::span<const IndexChoice> choices,
                                                std::size_t from) const;
    void put_code(std::uint16_t code);
    void finish_bits();

    Preference preference_ = Preference::Highest;
    std::vector<std::array<std::uint16_t, ALPHABET>> children_;
    std::uint16_t next_code_ = 0;
    int code_size_ = MIN_CODE_SIZE + 1;
    std::uint32_t bit_buffer_ = 0;
    int bit_count_ = 0;
    std::vector<std::uint8_t> bytes_;
};

}  // namespace linetrail::recording
