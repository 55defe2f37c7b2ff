#include "graphics/frame_diff.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

namespace linetrail::graphics {
namespace {

bool rows_equal(const Framebuffer& a, const Framebuffer& b, int y) {
    return std::memcmp(a.row(y), b.row(y), Framebuffer::PITCH) == 0;
}

std::uint64_t word_at(const std::uint8_t* bytes, int i) {
    std::uint64_t word = 0;
    std::memcpy(&word, bytes + i, sizeof word);
    return word;
}

// The first byte in [from, to) where the rows differ, or `to`; eight bytes at a time.
int first_differing_byte(const std::uint8_t* a, const std::uint8_t* b, int from, int to) {
    int i = from;
    while (i + 8 <= to && word_at(a, i) == word_at(b, i)) {
        i += 8;
    }
    while (i < to && a[i] == b[i]) {
        ++i;
    }
    return i;
}

// The last byte in [from, to) where the rows differ, or from - 1.
int last_differing_byte(const std::uint8_t* a, const std::uint8_t* b, int from, int to) {
    int i = to;
    while (i - 8 >= from && word_at(a, i - 8) == word_at(b, i - 8)) {
        i -= 8;
    }
    while (i > from && a[i - 1] == b[i - 1]) {
        --i;
    }
    return i - 1;
}

}  // namespace

std::optional<Rect> changed_rect(const Framebuffer& before, const Framebuffer& after) {
    int top = 0;
    while (top < Framebuffer::HEIGHT && rows_equal(before, after, top)) {
        ++top;
    }
    if (top == Framebuffer::HEIGHT) {
        return std::nullopt;
    }
    int bottom = Framebuffer::HEIGHT;
    while (rows_equal(before, after, bottom - 1)) {
        --bottom;
    }

    // Columns, narrowed to the pixel: pixel 0 of a byte is its most significant bit.
    int left = Framebuffer::WIDTH;
    int right = 0;
    for (int y = top; y < bottom; ++y) {
        if (rows_equal(before, after, y)) {
            continue;
        }
        const std::uint8_t* a = before.row(y);
        const std::uint8_t* b = after.row(y);
        // Bytes up to the leftmost column found so far, and from the rightmost.
        const int left_end = std::min(left / 8 + 1, Framebuffer::PITCH);
        const int first = first_differing_byte(a, b, 0, left_end);
        if (first < left_end) {
            const auto bits = static_cast<std::uint8_t>(a[first] ^ b[first]);
            left = std::min(left, first * 8 + std::countl_zero(bits));
        }
        const int right_start = right == 0 ? 0 : (right - 1) / 8;
        const int last = last_differing_byte(a, b, right_start, Framebuffer::PITCH);
        if (last >= right_start) {
            const auto bits = static_cast<std::uint8_t>(a[last] ^ b[last]);
            right = std::max(right, last * 8 + 8 - std::countr_zero(bits));
        }
    }
    return Rect{left, top, right - left, bottom - top};
}

}  // namespace linetrail::graphics
