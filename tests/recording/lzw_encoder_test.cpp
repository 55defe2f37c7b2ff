// The LZW coder checked by the decoder everyone uses: its output, wrapped as the one
// image of a GIF, must decode with giflib to pixels that each take an index the pixel
// allows, however long the image and however its choices branch.
#include "recording/lzw_encoder.h"

#include <gif_lib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace linetrail::recording {
namespace {

using Preference = LzwEncoder::Preference;

struct Source {
    const std::vector<std::uint8_t>* bytes = nullptr;
    std::size_t offset = 0;
};

int read_source(GifFileType* gif, GifByteType* into, int length) {
    auto* source = static_cast<Source*>(gif->UserData);
    const std::size_t count =
        std::min(static_cast<std::size_t>(length), source->bytes->size() - source->offset);
    std::memcpy(into, source->bytes->data() + source->offset, count);
    source->offset += count;
    return static_cast<int>(count);
}

// A GIF of one `width` x `height` image with four colours, holding `blocks` as its data.
std::vector<std::uint8_t> wrap(int width, int height, const std::vector<std::uint8_t>& blocks) {
    const auto lo = [](int v) { return static_cast<std::uint8_t>(v & 0xFF); };
    const auto hi = [](int v) { return static_cast<std::uint8_t>((v >> 8) & 0xFF); };
    std::vector<std::uint8_t> gif{'G',       'I',        'F',        '8',  '9', 'a', lo(width),
                                  hi(width), lo(height), hi(height), 0x81, 0,   0};
    for (int i = 0; i < 4 * 3; ++i) {
        gif.push_back(static_cast<std::uint8_t>(i * 20));
    }
    gif.insert(gif.end(), {0x2C, 0, 0, 0, 0, lo(width), hi(width), lo(height), hi(height), 0,
                           LzwEncoder::MIN_CODE_SIZE});
    gif.insert(gif.end(), blocks.begin(), blocks.end());
    gif.insert(gif.end(), {0, 0x3B});
    return gif;
}

// Decodes the image and returns its indices, or fails the test.
std::vector<std::uint8_t> decode(int width, int height, const std::vector<std::uint8_t>& blocks) {
    const std::vector<std::uint8_t> gif = wrap(width, height, blocks);
    Source source{&gif};
    int error = 0;
    GifFileType* file = DGifOpen(&source, read_source, &error);
    if (file == nullptr) {
        ADD_FAILURE() << "cannot open: " << GifErrorString(error);
        return {};
    }
    std::vector<std::uint8_t> pixels;
    if (DGifSlurp(file) != GIF_OK || file->ImageCount != 1) {
        ADD_FAILURE() << "cannot decode: " << GifErrorString(file->Error);
    } else {
        const auto* raster = file->SavedImages[0].RasterBits;
        pixels.assign(raster, raster + static_cast<std::ptrdiff_t>(width) * height);
    }
    DGifCloseFile(file, &error);
    return pixels;
}

struct ImageCase {
    std::string name;
    int width;
    int height;
    // A pixel's choice from a random draw: how the image's pixels constrain the coder.
    IndexChoice (*choice)(std::uint32_t draw, int x, int y);
};

std::ostream& operator<<(std::ostream& out, const ImageCase& c) {
    return out << c.name;
}

constexpr IndexChoice KEEP_DARK = only(0) | only(2);
constexpr IndexChoice KEEP_LIT = only(1) | only(2);

// Sparse changes over a mostly unchanged picture: the choices branch everywhere.
IndexChoice sparse_changes(std::uint32_t draw, int x, int y) {
    if (draw % 97 == 0) {
        return only(static_cast<std::uint8_t>(draw % 2));
    }
    return (x / 7 + y / 3) % 5 == 0 ? KEEP_LIT : KEEP_DARK;
}

class LzwRoundTrip : public ::testing::TestWithParam<ImageCase> {};

TEST_P(LzwRoundTrip, DecodesToAllowedIndices) {
    const ImageCase& image = GetParam();
    std::mt19937 random(1234);
    std::vector<IndexChoice> choices;
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            choices.push_back(image.choice(static_cast<std::uint32_t>(random()), x, y));
        }
    }
    LzwEncoder encoder;
    for (const Preference preference : {Preference::Lowest, Preference::Highest}) {
        const auto blocks = encoder.encode(choices, preference);
        const auto pixels = decode(image.width, image.height, blocks);
        ASSERT_EQ(pixels.size(), choices.size());
        for (std::size_t i = 0; i < pixels.size(); ++i) {
            ASSERT_LT(pixels[i], 4);
            ASSERT_NE(choices[i] & only(pixels[i]), 0)
                << "pixel " << i << " decodes to " << int{pixels[i]} << ", allowed mask "
                << int{choices[i]};
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Images, LzwRoundTrip,
    ::testing::Values(
        ImageCase{"OnePixel", 1, 1, [](std::uint32_t, int, int) { return only(1); }},
        ImageCase{"OneRun", 720, 1, [](std::uint32_t, int, int) { return only(2); }},
        // Fixed random indices fill the table many times over: clear codes, 12-bit codes.
        ImageCase{
            "NoiseFillsTheTable", 720, 348,
            [](std::uint32_t draw, int, int) { return only(static_cast<std::uint8_t>(draw % 3)); }},
        ImageCase{"SparseChangesBranch", 575, 310, sparse_changes},
        // Every pixel free: the longest strings the table can make.
        ImageCase{"AllFree", 300, 200, [](std::uint32_t, int, int) { return KEEP_LIT; }}),
    [](const ::testing::TestParamInfo<ImageCase>& param) { return param.param.name; });

// Sizes near every point where the code width grows (the table reaching 8, 16, ...
// 4096 entries), where an encoder and a decoder that disagree by one code go wrong.
TEST(LzwEncoder, EveryLengthAroundTheCodeWidthStepsDecodes) {
    std::mt19937 random(99);
    LzwEncoder encoder;
    for (int length = 1; length < 9000; length += length < 2000 ? 1 : 3) {
        std::vector<IndexChoice> choices(static_cast<std::size_t>(length));
        for (auto& choice : choices) {
            choice = only(static_cast<std::uint8_t>(random() % 4));
        }
        const auto pixels = decode(length, 1, encoder.encode(choices, Preference::Highest));
        ASSERT_EQ(pixels.size(), choices.size()) << "length " << length;
        for (std::size_t i = 0; i < pixels.size(); ++i) {
            ASSERT_EQ(only(pixels[i]), choices[i]) << "length " << length << ", pixel " << i;
        }
    }
}

}  // namespace
}  // namespace linetrail::recording
