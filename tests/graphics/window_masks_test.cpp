// The window masks of every word the rasteriser draws in, read back as bytes in
// memory: the pixels each entry holds.
#include "graphics/window_masks.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <functional>

#include "graphics/framebuffer.h"

namespace linetrail::graphics {
namespace {

// Whether pixel p of a window (0 = most significant bit of its first byte) is in mask.
template <typename Word>
bool has_pixel(Word mask, int p) {
    std::array<std::uint8_t, WINDOW_BYTES<Word>> bytes{};
    std::memcpy(bytes.data(), &mask, sizeof mask);
    return Framebuffer::lit_in_row(bytes.data(), p);
}

template <typename Word>
class WindowMasksTest : public ::testing::Test {};
using Words = ::testing::Types<std::uint16_t, std::uint32_t, std::uint64_t>;
TYPED_TEST_SUITE(WindowMasksTest, Words);

TYPED_TEST(WindowMasksTest, EveryEntryHoldsItsPixelsInScreenOrder) {
    using Word = TypeParam;
    constexpr int WINDOW_BITS = linetrail::graphics::WINDOW_BITS<Word>;
    struct Table {
        const char* name;
        const Word* entries;
        int size;
        std::function<bool(int i, int p)> holds;
    };
    const WindowMasks<Word>& m = WINDOW_MASKS<Word>;
    const Table tables[] = {
        {"from", m.from.data(), WINDOW_BITS + 1, [](int i, int p) { return p >= i; }},
        {"before", m.before.data(), WINDOW_BITS + 1, [](int i, int p) { return p < i; }},
        {"pixel_rightwards", m.pixel_rightwards.data(), WINDOW_BITS,
         [](int i, int p) { return p == i; }},
        {"pixel_leftwards", m.pixel_leftwards.data(), WINDOW_BITS,
         [](int i, int p) { return p == WINDOW_BITS - 1 - i; }},
        {"all_but_rightwards", m.all_but_rightwards.data(), WINDOW_BITS,
         [](int i, int p) { return p != i; }},
        {"all_but_leftwards", m.all_but_leftwards.data(), WINDOW_BITS,
         [](int i, int p) { return p != WINDOW_BITS - 1 - i; }},
    };
    for (const Table& table : tables) {
        for (int i = 0; i < table.size; ++i) {
            for (int p = 0; p < WINDOW_BITS; ++p) {
                ASSERT_EQ(has_pixel(table.entries[i], p), table.holds(i, p))
                    << table.name << "[" << i << "], pixel " << p;
            }
        }
    }
}

}  // namespace
}  // namespace linetrail::graphics
