#include "recording/index_choice.h"

#include <array>
#include <bit>
#include <cstddef>

#include "graphics/framebuffer.h"
#include "recording/gif_encoder.h"

namespace linetrail::recording {
namespace {

bool bit(const std::uint8_t* row, int x) {
    return graphics::Framebuffer::lit_in_row(row, x);
}

}  // namespace

void own_colours(const std::uint8_t* row, int x0, int x1, IndexChoice* out) {
    for (int x = x0; x < x1; ++x) {
        *out++ = only(bit(row, x) ? LIT_INDEX : DARK_INDEX);
    }
}

void choose_indices(const std::uint8_t* before, const std::uint8_t* after, int x0, int x1,
                    IndexChoice* out) {
    constexpr IndexChoice KEEP_DARK = only(DARK_INDEX) | only(TRANSPARENT_INDEX);
    constexpr IndexChoice KEEP_LIT = only(LIT_INDEX) | only(TRANSPARENT_INDEX);
    for (int x = x0; x < x1; ++x) {
        const bool is_lit = bit(after, x);
        if (bit(before, x) == is_lit) {
            *out++ = is_lit ? KEEP_LIT : KEEP_DARK;
        } else {
            *out++ = only(is_lit ? LIT_INDEX : DARK_INDEX);
        }
    }
}

void fewest_runs(std::span<const IndexChoice> choices, std::vector<IndexChoice>& out) {
    constexpr std::size_t INDICES = 3;
    constexpr std::uint32_t UNREACHABLE = UINT32_MAX / 2;
    // from[i][k]: the index pixel i - 1 takes on the best way to give pixel i index k.
    std::vector<std::array<std::uint8_t, INDICES>> from(choices.size());
    std::array<std::uint32_t, INDICES> cost{};
    for (std::size_t i = 0; i < choices.size(); ++i) {
        std::array<std::uint32_t, INDICES> next{};
        for (std::size_t k = 0; k < INDICES; ++k) {
            if ((choices[i] & only(static_cast<std::uint8_t>(k))) == 0) {
                next[k] = UNREACHABLE;
                continue;
            }
            // Staying on k costs nothing; coming from the cheapest other index, one run.
            std::size_t best = k;
            std::uint32_t best_cost = cost[k];
            for (std::size_t j = 0; j < INDICES; ++j) {
                if (j != k && cost[j] + 1 < best_cost) {
                    best = j;
                    best_cost = cost[j] + 1;
                }
            }
            next[k] = i == 0 ? 0 : best_cost;
            from[i][k] = static_cast<std::uint8_t>(best);
        }
        cost = next;
    }
    out.resize(choices.size());
    std::size_t k = TRANSPARENT_INDEX;
    for (std::size_t j = 0; j < INDICES; ++j) {
        if (cost[j] < cost[k]) {
            k = j;
        }
    }
    for (std::size_t i = choices.size(); i-- > 0;) {
        out[i] = only(static_cast<std::uint8_t>(k));
        k = from[i][k];
    }
}

std::vector<std::uint8_t> smallest_encoding(LzwEncoder& lzw, std::span<const IndexChoice> choices,
                                            std::vector<IndexChoice>& scratch) {
    using Preference = LzwEncoder::Preference;
    std::vector<std::uint8_t> best = lzw.encode(choices, Preference::Highest);
    const auto consider = [&best](std::vector<std::uint8_t> candidate) {
        if (candidate.size() < best.size()) {
            best = std::move(candidate);
        }
    };
    consider(lzw.encode(choices, Preference::Lowest));
    scratch.resize(choices.size());
    for (const auto keep : {only(TRANSPARENT_INDEX), IndexChoice{0}}) {
        for (std::size_t i = 0; i < choices.size(); ++i) {
            const IndexChoice choice = choices[i];
            const auto colour = static_cast<IndexChoice>(choice & ~only(TRANSPARENT_INDEX));
            // An unchanged pixel: keep only the transparent index, or only its colour.
            scratch[i] = std::has_single_bit(choice) ? choice : keep != 0 ? keep : colour;
        }
        consider(lzw.encode(scratch, Preference::Highest));
    }
    fewest_runs(choices, scratch);
    consider(lzw.encode(scratch, Preference::Highest));
    return best;
}

}  // namespace linetrail::recording
