#include "graphics/framebuffer.h"

#include <algorithm>
#include <bit>
#include <numeric>

namespace linetrail::graphics {

Framebuffer::Framebuffer() {
    std::fill_n(storage_.begin(), GUARD, GUARD_PATTERN);
    std::fill_n(storage_.end() - GUARD, GUARD, GUARD_PATTERN);
}

bool Framebuffer::lit(int x, int y) const {
    if (!contains(x, y)) {
        return false;
    }
    return (row(y)[x >> 3] & (0x80U >> (x & 7))) != 0;
}

void Framebuffer::set(int x, int y, bool lit) {
    if (!contains(x, y)) {
        return;
    }
    const auto mask = static_cast<std::uint8_t>(0x80U >> (x & 7));
    std::uint8_t& byte = row(y)[x >> 3];
    byte = lit ? static_cast<std::uint8_t>(byte | mask) : static_cast<std::uint8_t>(byte & ~mask);
}

void Framebuffer::clear() {
    std::fill_n(pixels(), SIZE, std::uint8_t{0});
}

std::size_t Framebuffer::lit_count() const {
    const auto all = bytes();
    return std::accumulate(all.begin(), all.end(), std::size_t{0},
                           [](std::size_t sum, std::uint8_t byte) {
                               return sum + static_cast<std::size_t>(std::popcount(byte));
                           });
}

bool Framebuffer::guards_intact() const {
    const auto is_guard = [](std::uint8_t byte) { return byte == GUARD_PATTERN; };
    return std::all_of(storage_.begin(), storage_.begin() + GUARD, is_guard) &&
           std::all_of(storage_.end() - GUARD, storage_.end(), is_guard);
}

bool operator==(const Framebuffer& a, const Framebuffer& b) {
    return std::equal(a.bytes().begin(), a.bytes().end(), b.bytes().begin());
}

}  // namespace linetrail::graphics
