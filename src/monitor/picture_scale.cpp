#include "monitor/picture_scale.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <utility>

namespace linetrail::monitor {

using graphics::Framebuffer;

namespace {

// A target pixel's intensity is kept in units of FULL per axis while it is summed.
constexpr std::uint32_t FULL = 256;

std::size_t at(int index) {
    return static_cast<std::size_t>(index);
}

// A screen byte's eight pixels, most significant bit first, one byte (0 or 1) each.
constexpr auto UNPACKED = [] {
    std::array<std::array<std::uint8_t, 8>, 256> table{};
    for (std::size_t byte = 0; byte < table.size(); ++byte) {
        for (std::size_t bit = 0; bit < 8; ++bit) {
            table[byte][bit] = static_cast<std::uint8_t>((byte >> (7 - bit)) & 1U);
        }
    }
    return table;
}();

}  // namespace

double picture_aspect(Aspect aspect) {
    return aspect == Aspect::Square ? static_cast<double>(Framebuffer::WIDTH) / Framebuffer::HEIGHT
                                    : 4.0 / 3.0;
}

PictureRect fit_picture_rect(int width, int height, Aspect aspect) {
    const double shape = picture_aspect(aspect);
    const int room_width = std::max(width, 1);
    const int room_height = std::max(height, 1);
    int w = room_width;
    int h = static_cast<int>(std::lround(room_width / shape));
    if (h > room_height) {
        h = room_height;
        w = std::min(static_cast<int>(std::lround(room_height * shape)), room_width);
    }
    w = std::max(w, 1);
    h = std::max(h, 1);
    return {(room_width - w) / 2, (room_height - h) / 2, w, h};
}

CoverBox cover_box(int index, int targets, int sources) {
    const std::int64_t i = index;
    const auto first = static_cast<int>(i * sources / targets);
    const auto end = static_cast<int>(((i + 1) * sources + targets - 1) / targets);
    return {first, std::min(std::max(end, first + 1), sources)};
}

void PictureScaler::prepare(Axis& axis, int targets, int sources) const {
    axis.targets = targets;
    axis.sharp = enlarging_ == Enlarging::Sharp && targets > sources;
    axis.taps.resize(at(targets));
    for (int i = 0; i < targets; ++i) {
        Tap& tap = axis.taps[at(i)];
        if (!axis.sharp) {
            const CoverBox box = cover_box(i, targets, sources);
            tap = {box.first, box.last, FULL};
            continue;
        }
        // On a line of sources * targets units, target i is [i * sources, (i + 1) *
        // sources) and screen pixel j is [j * targets, (j + 1) * targets); a target is
        // shorter than a screen pixel, so it overlaps one or two of them.
        const std::int64_t start = std::int64_t{i} * sources;
        const std::int64_t end = start + sources;
        const auto first = static_cast<int>(start / targets);
        const std::int64_t first_end = std::int64_t{first + 1} * targets;
        const std::int64_t overlap = std::min(end, first_end) - start;
        // overlap / sources of FULL, rounded to the nearest.
        const std::int64_t twice_sources = std::int64_t{2} * sources;
        const auto weight = static_cast<std::uint32_t>(
            (std::int64_t{FULL} * 2 * overlap + sources) / twice_sources);
        tap = {first, weight >= FULL ? first + 1 : first + 2, std::min(weight, FULL)};
    }
}

void PictureScaler::scale_across(const std::uint8_t* bytes, std::vector<std::uint32_t>& out) {
    unpacked_.resize(at(Framebuffer::WIDTH) + 1);
    for (std::size_t i = 0; i < Framebuffer::PITCH; ++i) {
        std::copy_n(UNPACKED[bytes[i]].begin(), 8,
                    unpacked_.begin() + static_cast<std::ptrdiff_t>(i * 8));
    }
    unpacked_[at(Framebuffer::WIDTH)] = 0;
    out.resize(at(columns_.targets));
    const std::uint8_t* pixels = unpacked_.data();
    if (columns_.sharp) {
        for (std::size_t x = 0; x < out.size(); ++x) {
            const Tap& tap = columns_.taps[x];
            out[x] = pixels[tap.first] * tap.weight + pixels[tap.first + 1] * (FULL - tap.weight);
        }
        return;
    }
    for (std::size_t x = 0; x < out.size(); ++x) {
        const Tap& tap = columns_.taps[x];
        std::uint8_t lit = 0;
        for (int column = tap.first; column < tap.last && lit == 0; ++column) {
            lit = pixels[column];
        }
        out[x] = lit != 0 ? FULL : 0;
    }
}

void PictureScaler::scale(const Framebuffer& screen, int width, int height,
                          std::vector<std::uint8_t>& out) {
    if (width < 1 || height < 1) {
        out.clear();
        return;
    }
    if (columns_.targets != width) {
        prepare(columns_, width, Framebuffer::WIDTH);
    }
    if (rows_.targets != height) {
        prepare(rows_, height, Framebuffer::HEIGHT);
    }
    out.resize(at(width) * at(height));
    auto* row_out = out.data();

    if (!rows_.sharp) {
        // The rows of each box OR-ed together, then scaled across.
        merged_.resize(Framebuffer::PITCH);
        for (const Tap& tap : rows_.taps) {
            std::copy_n(screen.row(tap.first), Framebuffer::PITCH, merged_.begin());
            for (int row = tap.first + 1; row < tap.last; ++row) {
                const std::uint8_t* bytes = screen.row(row);
                for (std::size_t i = 0; i < merged_.size(); ++i) {
                    merged_[i] = static_cast<std::uint8_t>(merged_[i] | bytes[i]);
                }
            }
            scale_across(merged_.data(), upper_);
            for (std::size_t x = 0; x < upper_.size(); ++x) {
                row_out[x] = static_cast<std::uint8_t>((upper_[x] * 255 + FULL / 2) / FULL);
            }
            row_out += width;
        }
        return;
    }

    // Each target row blends the screen rows `first` (upper_) and first + 1 (lower_),
    // each scaled across once however many target rows use it.
    int upper_row = -1;
    int lower_row = -1;
    const Tap* previous = nullptr;
    for (const Tap& tap : rows_.taps) {
        // A row wholly inside the screen row the one before was wholly inside is the
        // same row: most rows, when enlarged by two or more.
        if (previous != nullptr && tap.weight == FULL && previous->weight == FULL &&
            tap.first == previous->first) {
            std::copy_n(row_out - width, width, row_out);
            row_out += width;
            continue;
        }
        previous = &tap;
        if (tap.first != upper_row) {
            if (tap.first == lower_row) {
                std::swap(upper_, lower_);
            } else {
                scale_across(screen.row(tap.first), upper_);
            }
            upper_row = tap.first;
            lower_row = -1;
        }
        if (tap.weight < FULL && lower_row != tap.first + 1) {
            scale_across(screen.row(tap.first + 1), lower_);
            lower_row = tap.first + 1;
        }
        const std::uint32_t upper_weight = tap.weight;
        const std::uint32_t lower_weight = FULL - tap.weight;
        for (std::size_t x = 0; x < upper_.size(); ++x) {
            const std::uint32_t lower = lower_weight == 0 ? 0 : lower_[x] * lower_weight;
            const std::uint32_t sum = upper_[x] * upper_weight + lower;
            row_out[x] = static_cast<std::uint8_t>((sum * 255 + FULL * FULL / 2) / (FULL * FULL));
        }
        row_out += width;
    }
}

}  // namespace linetrail::monitor
