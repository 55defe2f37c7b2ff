#include "monitor/picture_scale.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <utility>

namespace linetrail::monitor {

using graphics::Framebuffer;
using graphics::intersected;
using graphics::Rect;
using graphics::Size;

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

Rect fit_picture_rect(Size room, Aspect aspect) {
    const double shape = picture_aspect(aspect);
    const int room_width = std::max(room.width, 1);
    const int room_height = std::max(room.height, 1);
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

void PictureScaler::prepare(Size size) {
    if (columns_.targets != size.width) {
        prepare(columns_, size.width, Framebuffer::WIDTH);
    }
    if (rows_.targets != size.height) {
        prepare(rows_, size.height, Framebuffer::HEIGHT);
    }
}

std::pair<int, int> PictureScaler::targets_reaching(const Axis& axis, int from, int to) {
    // Both ends of the taps grow with the target, so the targets touching [from, to)
    // are one run: from the first whose taps end after `from` to the first whose
    // taps start at `to` or later.
    const auto begin = axis.taps.begin();
    const auto first = std::partition_point(begin, axis.taps.end(),
                                            [from](const Tap& tap) { return tap.last <= from; });
    const auto last = std::partition_point(first, axis.taps.end(),
                                           [to](const Tap& tap) { return tap.first < to; });
    return {static_cast<int>(first - begin), static_cast<int>(last - begin)};
}

Rect PictureScaler::reach(Size size, Rect changed) {
    changed = intersected(changed, Framebuffer::BOUNDS);
    if (size.width < 1 || size.height < 1 || changed.empty()) {
        return {};
    }
    prepare(size);
    const auto [left, right] = targets_reaching(columns_, changed.x, changed.right());
    const auto [top, bottom] = targets_reaching(rows_, changed.y, changed.bottom());
    return {left, top, right - left, bottom - top};
}

void PictureScaler::scale_across(const std::uint8_t* bytes, int first, int last,
                                 std::vector<std::uint32_t>& out) {
    // The screen pixels these targets read, unpacked in place.
    const int from_byte = columns_.taps[at(first)].first / 8;
    const int to_byte = (columns_.taps[at(last - 1)].last + 7) / 8;
    unpacked_.resize(at(Framebuffer::WIDTH) + 1);
    for (int i = from_byte; i < std::min(to_byte, Framebuffer::PITCH); ++i) {
        std::copy_n(UNPACKED[bytes[i]].begin(), 8, unpacked_.begin() + std::ptrdiff_t{i} * 8);
    }
    unpacked_[at(Framebuffer::WIDTH)] = 0;
    out.resize(at(columns_.targets));
    const std::uint8_t* pixels = unpacked_.data();
    if (columns_.sharp) {
        for (auto x = at(first); x < at(last); ++x) {
            const Tap& tap = columns_.taps[x];
            out[x] = pixels[tap.first] * tap.weight + pixels[tap.first + 1] * (FULL - tap.weight);
        }
        return;
    }
    for (auto x = at(first); x < at(last); ++x) {
        const Tap& tap = columns_.taps[x];
        std::uint8_t lit = 0;
        for (int column = tap.first; column < tap.last && lit == 0; ++column) {
            lit = pixels[column];
        }
        out[x] = lit != 0 ? FULL : 0;
    }
}

void PictureScaler::scale(const Framebuffer& screen, Size size, std::vector<std::uint8_t>& out) {
    if (size.width < 1 || size.height < 1) {
        out.clear();
        return;
    }
    prepare(size);
    out.resize(at(size.width) * at(size.height));
    scale_region(screen, {0, 0, size.width, size.height}, out.data(), size.width);
}

Rect PictureScaler::scale(const Framebuffer& screen, Size size, Rect changed,
                          std::vector<std::uint8_t>& out) {
    if (out.size() != at(size.width) * at(size.height) || size.width < 1 || size.height < 1) {
        scale(screen, size, out);
        return out.empty() ? Rect{} : Rect{0, 0, size.width, size.height};
    }
    const Rect region = reach(size, changed);
    if (!region.empty()) {
        scale_region(screen, region, out.data() + std::ptrdiff_t{region.y} * size.width + region.x,
                     size.width);
    }
    return region;
}

Rect PictureScaler::scale_part(const Framebuffer& screen, Size size, Rect part,
                               std::vector<std::uint8_t>& out) {
    part = intersected(part, {0, 0, size.width, size.height});
    if (part.empty()) {
        out.clear();
        return {};
    }
    prepare(size);
    out.resize(at(part.width) * at(part.height));
    scale_region(screen, part, out.data(), part.width);
    return part;
}

void PictureScaler::scale_region(const Framebuffer& screen, Rect region, std::uint8_t* out,
                                 std::ptrdiff_t stride) {
    const int left = region.x;
    const int right = region.right();
    // Target column x of row y, for x in [left, right), is row_begin(y)[x - left].
    const auto row_begin = [&](int y) { return out + std::ptrdiff_t{y - region.y} * stride; };

    if (!rows_.sharp) {
        // The rows of each box OR-ed together, then scaled across; a row whose box is
        // the row above's is that row (every row but one in each run when enlarged).
        merged_.resize(Framebuffer::PITCH);
        for (int y = region.y; y < region.bottom(); ++y) {
            const Tap& tap = rows_.taps[at(y)];
            std::uint8_t* row_out = row_begin(y);
            if (y > region.y && tap.first == rows_.taps[at(y - 1)].first &&
                tap.last == rows_.taps[at(y - 1)].last) {
                std::copy_n(row_out - stride, right - left, row_out);
                continue;
            }
            std::copy_n(screen.row(tap.first), Framebuffer::PITCH, merged_.begin());
            for (int row = tap.first + 1; row < tap.last; ++row) {
                const std::uint8_t* bytes = screen.row(row);
                for (std::size_t i = 0; i < merged_.size(); ++i) {
                    merged_[i] = static_cast<std::uint8_t>(merged_[i] | bytes[i]);
                }
            }
            scale_across(merged_.data(), left, right, upper_);
            for (int x = left; x < right; ++x) {
                row_out[x - left] =
                    static_cast<std::uint8_t>((upper_[at(x)] * 255 + FULL / 2) / FULL);
            }
        }
        return;
    }

    // Each target row blends the screen rows `first` (upper_) and first + 1 (lower_),
    // each scaled across once however many target rows use it.
    int upper_row = -1;
    int lower_row = -1;
    const Tap* previous = nullptr;
    for (int y = region.y; y < region.bottom(); ++y) {
        const Tap& tap = rows_.taps[at(y)];
        std::uint8_t* row_out = row_begin(y);
        // A row wholly inside the screen row the one before was wholly inside is the
        // same row: most rows, when enlarged by two or more.
        if (previous != nullptr && tap.weight == FULL && previous->weight == FULL &&
            tap.first == previous->first) {
            std::copy_n(row_out - stride, right - left, row_out);
            continue;
        }
        previous = &tap;
        if (tap.first != upper_row) {
            if (tap.first == lower_row) {
                std::swap(upper_, lower_);
            } else {
                scale_across(screen.row(tap.first), left, right, upper_);
            }
            upper_row = tap.first;
            lower_row = -1;
        }
        if (tap.weight < FULL && lower_row != tap.first + 1) {
            scale_across(screen.row(tap.first + 1), left, right, lower_);
            lower_row = tap.first + 1;
        }
        const std::uint32_t upper_weight = tap.weight;
        const std::uint32_t lower_weight = FULL - tap.weight;
        for (int x = left; x < right; ++x) {
            const std::uint32_t lower = lower_weight == 0 ? 0 : lower_[at(x)] * lower_weight;
            const std::uint32_t sum = upper_[at(x)] * upper_weight + lower;
            row_out[x - left] =
                static_cast<std::uint8_t>((sum * 255 + FULL * FULL / 2) / (FULL * FULL));
        }
    }
}

}  // namespace linetrail::monitor
