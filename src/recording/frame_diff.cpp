#include "recording/frame_diff.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

namespace linetrail::recording {
namespace {

using graphics::Framebuffer;

bool rows_equal(const Framebuffer& a, const Framebuffer& b, int y) {
    return std::memcmp(a.row(y), b.row(y), Framebuffer::PITCH) == 0;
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
        const std::uint8_t* a = before.row(y);
        const std::uint8_t* b = after.row(y);
        int first = 0;
        while (first < Framebuffer::PITCH && a[first] == b[first]) {
            ++first;
        }
        if (first == Framebuffer::PITCH) {
            continue;
        }
        int last = Framebuffer::PITCH - 1;
        while (a[last] == b[last]) {
            --last;
        }
        const auto first_bits = static_cast<std::uint8_t>(a[first] ^ b[first]);
        const auto last_bits = static_cast<std::uint8_t>(a[last] ^ b[last]);
        left = std::min(left, first * 8 + std::countl_zero(first_bits));
        right = std::max(right, last * 8 + 8 - std::countr_zero(last_bits));
    }
    return Rect{left, top, right - left, bottom - top};
}

}  // namespace linetrail::recording
