#include "graphics/framebuffer.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <numeric>

#if defined(__SANITIZE_ADDRESS__)
#define LINETRAIL_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define LINETRAIL_ADDRESS_SANITIZER 1
#endif
#endif
#ifdef LINETRAIL_ADDRESS_SANITIZER
#include <sanitizer/asan_interface.h>
#endif

namespace linetrail::graphics {
namespace {

#ifdef LINETRAIL_ADDRESS_SANITIZER
constexpr bool POISONED = true;
#else
constexpr bool POISONED = false;
#endif

// Marks storage the program must not touch, or puts it back, under the address
// sanitizer; otherwise does nothing.
void poison(const std::uint8_t* begin, const std::uint8_t* end) {
#ifdef LINETRAIL_ADDRESS_SANITIZER
    __asan_poison_memory_region(begin, static_cast<std::size_t>(end - begin));
#else
    static_cast<void>(begin);
    static_cast<void>(end);
#endif
}
void unpoison(const std::uint8_t* begin, const std::uint8_t* end) {
#ifdef LINETRAIL_ADDRESS_SANITIZER
    __asan_unpoison_memory_region(begin, static_cast<std::size_t>(end - begin));
#else
    static_cast<void>(begin);
    static_cast<void>(end);
#endif
}

}  // namespace

Framebuffer::Framebuffer() {
    std::fill_n(storage_.begin(), GUARD, GUARD_PATTERN);
    std::fill_n(storage_.end() - GUARD, GUARD, GUARD_PATTERN);
    static_assert(REACH_BEGIN % 8 == 0 && sizeof storage_ % 8 == 0);
    poison(storage_.data(), storage_.data() + REACH_BEGIN);
    poison(storage_.data() + REACH_END, storage_.data() + storage_.size());
}

// Copies only the bytes drawing may reach: the rest are the guard pattern in both.
Framebuffer::Framebuffer(const Framebuffer& other) : Framebuffer() {
    *this = other;
}

Framebuffer& Framebuffer::operator=(const Framebuffer& other) {
    if (this != &other) {
        std::memcpy(storage_.data() + REACH_BEGIN, other.storage_.data() + REACH_BEGIN,
                    REACH_END - REACH_BEGIN);
    }
    return *this;
}

Framebuffer::Framebuffer(Framebuffer&& other) noexcept : Framebuffer() {
    *this = other;
}

Framebuffer& Framebuffer::operator=(Framebuffer&& other) noexcept {
    return *this = other;
}

Framebuffer::~Framebuffer() {
    unpoison(storage_.data(), storage_.data() + storage_.size());
}

bool Framebuffer::lit(int x, int y) const {
    if (!contains(x, y)) {
        return false;
    }
    return lit_in_row(row(y), x);
}

void Framebuffer::set(int x, int y, bool lit) {
    if (!contains(x, y)) {
        return;
    }
    set_in_row(row(y), x, lit);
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

// Under the sanitizer, reads only the guards drawing may reach: any access to the
// others traps.
bool Framebuffer::guards_intact() const {
    const auto is_guard = [](std::uint8_t byte) { return byte == GUARD_PATTERN; };
    const std::size_t begin = POISONED ? REACH_BEGIN : 0;
    const std::size_t end = POISONED ? REACH_END : storage_.size();
    return std::all_of(storage_.begin() + static_cast<std::ptrdiff_t>(begin),
                       storage_.begin() + GUARD, is_guard) &&
           std::all_of(storage_.begin() + GUARD + SIZE,
                       storage_.begin() + static_cast<std::ptrdiff_t>(end), is_guard);
}

bool operator==(const Framebuffer& a, const Framebuffer& b) {
    return std::equal(a.bytes().begin(), a.bytes().end(), b.bytes().begin());
}

}  // namespace linetrail::graphics
