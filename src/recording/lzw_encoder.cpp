#include "recording/lzw_encoder.h"

#include <algorithm>
#include <bit>

namespace linetrail::recording {
namespace {

constexpr int MAX_CODE_SIZE = 12;
constexpr std::size_t SUB_BLOCK = 255;
// How many table entries one search for the longest string may visit. Branches come
// only from pixels allowing two indices; past this the best string found so far is
// taken, which bounds the time a pixel costs without a measurable loss in size.
constexpr int SEARCH_BUDGET = 256;

}  // namespace

LzwEncoder::LzwEncoder() : children_(TABLE_SIZE) {}

void LzwEncoder::reset_table() {
    for (auto& entry : children_) {
        entry.fill(NO_CODE);
    }
    next_code_ = END_CODE + 1;
    code_size_ = MIN_CODE_SIZE + 1;
}

void LzwEncoder::put_code(std::uint16_t code) {
    bit_buffer_ |= std::uint32_t{code} << static_cast<unsigned>(bit_count_);
    bit_count_ += code_size_;
    while (bit_count_ >= 8) {
        bytes_.push_back(static_cast<std::uint8_t>(bit_buffer_ & 0xFFU));
        bit_buffer_ >>= 8U;
        bit_count_ -= 8;
    }
}

void LzwEncoder::finish_bits() {
    if (bit_count_ > 0) {
        bytes_.push_back(static_cast<std::uint8_t>(bit_buffer_ & 0xFFU));
    }
    bit_buffer_ = 0;
    bit_count_ = 0;
}

// The longest string in the table that starts with `first` at `from` and that the
// pixels after it allow, found depth first through every index a pixel allows.
LzwEncoder::Match LzwEncoder::longest_match(std::span<const IndexChoice> choices, std::size_t from,
                                            std::uint8_t first) const {
    struct Node {
        std::uint16_t code;
        std::size_t end;  // one past the last pixel the string covers
    };
    Match best{first, 1};
    // Branches left for later; each one spends one of the budget.
    std::array<Node, SEARCH_BUDGET + 1> pending{};
    std::size_t waiting = 0;
    pending[waiting++] = {first, from + 1};
    int budget = SEARCH_BUDGET;
    const bool highest = preference_ == Preference::Highest;
    while (waiting > 0) {
        Node node = pending[--waiting];
        // Follows the string as far as it goes, taking the preferred index where a
        // pixel allows two and the table has both.
        while (true) {
            if (node.end - from > best.length) {
                best = {node.code, node.end - from};
            }
            if (node.end == choices.size()) {
                break;
            }
            const auto& children = children_[node.code];
            const unsigned allowed = choices[node.end];
            const auto low = static_cast<std::size_t>(std::countr_zero(allowed));
            const auto high = static_cast<std::size_t>(std::bit_width(allowed) - 1);
            const std::uint16_t preferred = children[highest ? high : low];
            const std::uint16_t other = low == high ? NO_CODE : children[highest ? low : high];
            if (preferred == NO_CODE && other == NO_CODE) {
                break;
            }
            if (preferred != NO_CODE && other != NO_CODE && budget > 0) {
                --budget;
                pending[waiting++] = {other, node.end + 1};
            }
            node = {preferred != NO_CODE ? preferred : other, node.end + 1};
        }
    }
    return best;
}

// Of the indices the pixel at `from` allows, the one that starts the longest string.
std::uint8_t LzwEncoder::best_first_index(std::span<const IndexChoice> choices,
                                          std::size_t from) const {
    const unsigned allowed = choices[from];
    auto best = static_cast<std::uint8_t>(std::countr_zero(allowed));
    if (std::has_single_bit(allowed)) {
        return best;
    }
    std::size_t best_length = 0;
    for (unsigned rest = allowed; rest != 0; rest &= rest - 1) {
        const auto index = static_cast<std::uint8_t>(std::countr_zero(rest));
        const std::size_t length = longest_match(choices, from, index).length;
        if (length > best_length || (length == best_length && preference_ == Preference::Highest)) {
            best_length = length;
            best = index;
        }
    }
    return best;
}

std::vector<std::uint8_t> LzwEncoder::encode(std::span<const IndexChoice> choices,
                                             Preference preference) {
    preference_ = preference;
    bytes_.clear();
    reset_table();
    put_code(CLEAR_CODE);
    std::size_t at = 0;
    std::uint8_t first = choices.empty() ? 0 : best_first_index(choices, 0);
    while (at < choices.size()) {
        const Match match = longest_match(choices, at, first);
        put_code(match.code);
        at += match.length;
        if (at == choices.size()) {
            // The decoder adds an entry on reading the last code, and widens its codes
            // as it would after any other.
            if (next_code_ >= (1U << static_cast<unsigned>(code_size_)) &&
                code_size_ < MAX_CODE_SIZE) {
                ++code_size_;
            }
            break;
        }
        first = best_first_index(choices, at);
        // The string just written followed by the next pixel's index: the entry the
        // decoder adds when it reads the next code.
        const std::uint16_t code = next_code_++;
        children_[match.code][first] = code;
        if (code >= (1U << static_cast<unsigned>(code_size_)) && code_size_ < MAX_CODE_SIZE) {
            ++code_size_;
        }
        if (code == TABLE_SIZE - 1) {
            put_code(CLEAR_CODE);
            reset_table();
        }
    }
    put_code(END_CODE);
    finish_bits();

    std::vector<std::uint8_t> blocks;
    blocks.reserve(bytes_.size() + bytes_.size() / SUB_BLOCK + 1);
    for (std::size_t i = 0; i < bytes_.size(); i += SUB_BLOCK) {
        const std::size_t length = std::min(SUB_BLOCK, bytes_.size() - i);
        blocks.push_back(static_cast<std::uint8_t>(length));
        blocks.insert(blocks.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(i),
                      bytes_.begin() + static_cast<std::ptrdiff_t>(i + length));
    }
    return blocks;
}

}  // namespace linetrail::recording
