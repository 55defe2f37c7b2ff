// What the kitty encoder sends, decoded as a terminal decodes it (base64, then the
// PNG), is exactly the picture's rectangle in black and the lit colour, at the place
// the keys give.
#include "terminal/kitty_encoder.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "kitty_commands.h"
#include "png_image.h"

namespace linetrail::terminal {
namespace {

using testing::KittyCommand;

LitMap noise(int width, int height, unsigned seed) {
    std::mt19937 random(seed);
    LitMap map{width, height, {}};
    map.pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (auto& pixel : map.pixels) {
        pixel = static_cast<std::uint8_t>(random() & 1U);
    }
    return map;
}

std::uint32_t packed(monitor::Rgb colour) {
    return (std::uint32_t{colour.r} << 16U) | (std::uint32_t{colour.g} << 8U) | colour.b;
}

// The one command in `out`, its payload the PNG of `rect` of `picture`.
KittyCommand expect_rect_sent(const std::string& out, const LitMap& picture, graphics::Rect rect,
                              monitor::Rgb lit) {
    const std::vector<KittyCommand> commands = testing::kitty_commands(out);
    EXPECT_EQ(commands.size(), 1U);
    if (commands.empty()) {
        return {};
    }
    const KittyCommand& command = commands.front();
    EXPECT_EQ(command.keys.at("f"), "100");
    // One bit a pixel: greyscale where the lit colour is white, else a palette.
    const std::vector<std::uint8_t>& png = command.payload;
    EXPECT_GT(png.size(), 26U);
    const bool white = lit == monitor::Rgb{0xFF, 0xFF, 0xFF};
    if (png.size() > 26) {
        EXPECT_EQ(png[24], 1) << "bit depth";
        EXPECT_EQ(png[25], white ? 0 : 3) << "colour type";
    }
    const testing::Capture decoded = testing::decode_png(png);
    EXPECT_EQ(decoded.width, rect.width);
    EXPECT_EQ(decoded.height, rect.height);
    if (decoded.width != rect.width || decoded.height != rect.height) {
        return command;
    }
    int wrong = 0;
    for (int y = 0; y < rect.height; ++y) {
        for (int x = 0; x < rect.width; ++x) {
            const std::uint32_t expected =
                picture.lit(rect.x + x, rect.y + y) ? packed(lit) : packed(monitor::BLACK);
            if (decoded.at(x, y) != expected && ++wrong <= 5) {
                ADD_FAILURE() << "pixel " << x << "," << y << " of the rectangle at " << rect.x
                              << "," << rect.y << " is " << std::hex << decoded.at(x, y) << ", not "
                              << expected;
            }
        }
    }
    EXPECT_EQ(wrong, 0);
    return command;
}

struct RectCase {
    const char* name;
    graphics::Rect rect;
    monitor::Phosphor phosphor;
};

TEST(KittyEncoder, AnEditIsTheRectanglesPixelsAsAOneBitPngAtItsPlace) {
    const LitMap picture = noise(61, 29, 7);
    // Widths that fill whole bytes and widths that end inside one; offsets on a byte
    // boundary and off it; a single pixel; the whole picture.
    for (const RectCase& c : {
             RectCase{"whole_bytes", {8, 3, 16, 5}, monitor::Phosphor::White},
             RectCase{"odd_offset_and_width", {3, 1, 13, 7}, monitor::Phosphor::White},
             RectCase{"one_pixel", {60, 28, 1, 1}, monitor::Phosphor::White},
             RectCase{"nine_wide", {27, 0, 9, 29}, monitor::Phosphor::Green},
             RectCase{"all_of_it", {0, 0, 61, 29}, monitor::Phosphor::Amber},
             RectCase{"a_row", {5, 14, 50, 1}, monitor::Phosphor::Green},
         }) {
        SCOPED_TRACE(c.name);
        const monitor::Rgb lit = monitor::lit_colour(c.phosphor);
        std::string out;
        append_kitty_rect(picture, c.rect, 5, lit, out);
        const KittyCommand command = expect_rect_sent(out, picture, c.rect, lit);
        if (command.keys.empty()) {
            continue;
        }
        // An edit of frame 1 of image 5 in place, at the rectangle's corner, silent.
        EXPECT_EQ(command.keys.at("a"), "f");
        EXPECT_EQ(command.keys.at("r"), "1");
        EXPECT_EQ(command.keys.at("i"), "5");
        EXPECT_EQ(command.keys.at("x"), std::to_string(c.rect.x));
        EXPECT_EQ(command.keys.at("y"), std::to_string(c.rect.y));
        EXPECT_EQ(command.keys.at("q"), "2");
    }
}

TEST(KittyEncoder, TheWholeImageIsPlacedOverItsCellsInChunksCarryingTheKeysOnce) {
    // Noise does not compress: its PNG takes several chunks.
    const LitMap picture = noise(300, 200, 11);
    const monitor::Rgb lit = monitor::lit_colour(monitor::Phosphor::Green);
    std::string out;
    append_kitty_image(picture, CellGrid{30, 10}, 9, lit, out);
    const KittyCommand command =
        expect_rect_sent(out, picture, {0, 0, picture.width, picture.height}, lit);
    if (command.keys.empty()) {
        return;
    }
    EXPECT_EQ(command.keys.at("a"), "T");
    EXPECT_EQ(command.keys.at("i"), "9");
    EXPECT_EQ(command.keys.at("c"), "30");
    EXPECT_EQ(command.keys.at("r"), "10");
    EXPECT_EQ(command.keys.at("C"), "1");  // the cursor stays where it was
    ASSERT_GE(command.chunk_keys.size(), 3U);
    for (std::size_t i = 0; i < command.chunk_keys.size(); ++i) {
        const auto& keys = command.chunk_keys[i];
        const bool last = i + 1 == command.chunk_keys.size();
        EXPECT_EQ(keys.at("m"), last ? "0" : "1") << "chunk " << i;
        EXPECT_EQ(keys.at("q"), "2") << "chunk " << i;
        EXPECT_EQ(keys.count("a"), i == 0 ? 1U : 0U) << "chunk " << i;
    }
    // No chunk's data is longer than the protocol allows (4096 bytes).
    for (std::size_t at = out.find(';'); at != std::string::npos; at = out.find(';', at + 1)) {
        EXPECT_LE(out.find("\x1b\\", at) - at - 1, 4096U);
    }
}

}  // namespace
}  // namespace linetrail::terminal
