#include "graphics/frame_diff.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <utility>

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

namespace {

int area(const Rect& rect) {
    return rect.width * rect.height;
}

// The rows of [top, bottom) in which the bytes [first, last] differ: their first and
// one past their last, or top, top when none does.
std::pair<int, int> differing_rows(const Framebuffer& before, const Framebuffer& after, int top,
                                   int bottom, int first, int last) {
    const auto differs = [&](int y) {
        return std::memcmp(before.row(y) + first, after.row(y) + first,
                           static_cast<std::size_t>(last) - static_cast<std::size_t>(first) + 1) !=
               0;
    };
    int from = top;
    while (from < bottom && !differs(from)) {
        ++from;
    }
    int to = bottom;
    while (to > from && !differs(to - 1)) {
        --to;
    }
    return {from, to};
}

}  // namespace

void changed_rects(const Framebuffer& before, const Framebuffer& after, int join_cost,
                   std::vector<Rect>& out) {
    out.clear();
    std::vector<Rect> open;  // rectangles reaching down to the band being looked at
    std::vector<Rect> next_open;
    std::array<std::uint8_t, Framebuffer::PITCH> differing{};
    for (int top = 0; top < Framebuffer::HEIGHT; top += CHANGE_BAND_ROWS) {
        const int bottom = std::min(top + CHANGE_BAND_ROWS, Framebuffer::HEIGHT);
        differing.fill(0);
        bool any = false;
        for (int y = top; y < bottom; ++y) {
            if (rows_equal(before, after, y)) {
                continue;
            }
            any = true;
            const std::uint8_t* a = before.row(y);
            const std::uint8_t* b = after.row(y);
            for (std::size_t i = 0; i < differing.size(); ++i) {
                differing[i] = static_cast<std::uint8_t>(differing[i] | (a[i] ^ b[i]));
            }
        }
        next_open.clear();
        for (int i = 0; any && i < Framebuffer::PITCH;) {
            if (differing[static_cast<std::size_t>(i)] == 0) {
                ++i;
                continue;
            }
            // A run of differing bytes, gaps shorter than CHANGE_GAP_BYTES included.
            const int first = i;
            int last = i;
            for (int j = i + 1; j < Framebuffer::PITCH && j - last <= CHANGE_GAP_BYTES; ++j) {
                if (differing[static_cast<std::size_t>(j)] != 0) {
                    last = j;
                }
            }
            i = last + 1;
            const int left =
                first * 8 + std::countl_zero(differing[static_cast<std::size_t>(first)]);
            const int right =
                last * 8 + 8 - std::countr_zero(differing[static_cast<std::size_t>(last)]);
            const auto [from, to] = differing_rows(before, after, top, bottom, first, last);
            Rect rect{left, from, right - left, to - from};
            // Joined to a rectangle from the band above when that costs less than
            // another rectangle.
            for (auto above = open.begin(); above != open.end(); ++above) {
                const Rect joined = united(*above, rect);
                if (area(joined) <= area(*above) + area(rect) + join_cost) {
                    rect = joined;
                    open.erase(above);
                    break;
                }
            }
            next_open.push_back(rect);
        }
        // What reached this band and was not joined ends here.
        out.insert(out.end(), open.begin(), open.end());
        std::swap(open, next_open);
    }
    out.insert(out.end(), open.begin(), open.end());
    std::sort(out.begin(), out.end(),
              [](const Rect& a, const Rect& b) { return a.y != b.y ? a.y < b.y : a.x < b.x; });
}

}  // namespace linetrail::graphics
