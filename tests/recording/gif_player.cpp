/*
 * Plays a GIF held in memory through giflib and keeps three views of the canvas in step: a palette
 * index per pixel, a bitmap of the lit pixels and a count of the pixels that are neither lit nor
 * black. The constructor opens the data and copies the global colour table; next_frame() then
 * walks the records, handing extensions to read_extension() until an image arrives, and paints
 * that image row by row. first_difference() reads the bitmap and the count first, and looks at
 * single pixels only when they disagree with the screen. Data that cannot be decoded throws, while
 * a GIF feature outside the supported set is recorded as a test failure and drawing goes on.
 */
#include "gif_player.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace linetrail::recording {
namespace {

[[noreturn]] void fail(const char* action, int error) {
    // giflib returns null for a code it has no text for, and appending null to a std::string is
    // undefined.
    const char* reason = GifErrorString(error);
    throw std::runtime_error(std::string("decoding the GIF: ") + action + ": " +
                             (reason != nullptr ? reason : "unknown error"));
}

std::string describe(std::optional<monitor::Rgb> colour) {
    if (!colour) {
        return "nothing";
    }
    // '#', six hex digits and the terminating null fill the 8 bytes exactly: {0, 255, 128} gives
    // "#00ff80".
    std::array<char, 8> text{};
    std::snprintf(text.data(), text.size(), "#%02x%02x%02x", colour->r, colour->g, colour->b);
    return text.data();
}

}  // namespace

// The player borrows the bytes, so the caller's buffer must outlive it. giflib keeps the address
// of source_ for later reads, which ties the player to its place in memory.
GifPlayer::GifPlayer(std::span<const std::byte> gif, monitor::Rgb lit) : source_{gif}, lit_(lit) {
    int error = 0;
    gif_ = DGifOpen(&source_, read, &error);
    if (gif_ == nullptr) {
        fail("open", error);
    }
    if (gif_->SColorMap != nullptr) {
        for (int i = 0; i < gif_->SColorMap->ColorCount; ++i) {
            const GifColorType& colour = gif_->SColorMap->Colors[i];
            palette_.push_back({colour.Red, colour.Green, colour.Blue});
        }
    }
    // An unpainted pixel counts as foreign, so the count starts at the full canvas and reaches 0
    // only once each pixel has been painted lit or black.
    canvas_.assign(static_cast<std::size_t>(gif_->SWidth) * static_cast<std::size_t>(gif_->SHeight),
                   -1);
    foreign_pixels_ = canvas_.size();
}

// Takes the pixel's old colour out of the foreign count and adds the new one, so no rescan is
// needed: painting black over an unpainted pixel lowers the count by 1, and black over lit leaves
// it alone. The old index must be read before it is overwritten.
void GifPlayer::paint(int x, int y, int index) {
    int& pixel = canvas_[static_cast<std::size_t>(y) * static_cast<std::size_t>(gif_->SWidth) +
                         static_cast<std::size_t>(x)];
    const auto colour_of = [this](int i) -> std::optional<monitor::Rgb> {
        if (i < 0 || static_cast<std::size_t>(i) >= palette_.size()) {
            return std::nullopt;
        }
        return palette_[static_cast<std::size_t>(i)];
    };
    const auto foreign = [this](std::optional<monitor::Rgb> colour) {
        return !colour || (*colour != lit_ && *colour != monitor::BLACK);
    };
    const auto before = colour_of(pixel);
    const auto after = colour_of(index);
    foreign_pixels_ -= foreign(before) ? 1 : 0;
    foreign_pixels_ += foreign(after) ? 1 : 0;
    // An index outside the palette yields no colour, which compares unequal to lit_ and so clears
    // the bit.
    lit_pixels_.set(x, y, after == lit_);
    pixel = index;
}

GifPlayer::~GifPlayer() {
    int error = 0;
    DGifCloseFile(gif_, &error);
}

int GifPlayer::read(GifFileType* gif, GifByteType* into, int length) {
    auto* source = static_cast<Source*>(gif->UserData);
    // With 10 bytes left and 256 asked for, 10 are copied; at the end the result is 0. giflib
    // takes a short count as a read error.
    const std::size_t count =
        std::min(static_cast<std::size_t>(length), source->bytes.size() - source->offset);
    std::memcpy(into, source->bytes.data() + source->offset, count);
    source->offset += count;
    return static_cast<int>(count);
}

std::string GifPlayer::signature() const {
    if (source_.bytes.size() < 6) {
        return {};
    }
    return {reinterpret_cast<const char*>(source_.bytes.data()), 6};
}

// A block starts with its length byte, its data following. Whatever the extension is, its
// sub-blocks must be read up to the null that ends them, or the next record would be looked for in
// the middle of the extension.
void GifPlayer::read_extension(int code, GifByteType* block, PlayedFrame& frame) {
    if (code == GRAPHICS_EXT_FUNC_CODE && block != nullptr) {
        if (DGifExtensionToGCB(block[0], block + 1, &frame.control) != GIF_OK) {
            fail("graphics control", gif_->Error);
        }
        frame.has_control = true;
    }
    const bool looping = code == APPLICATION_EXT_FUNC_CODE && block != nullptr && block[0] >= 11 &&
                         std::memcmp(block + 1, "NETSCAPE2.0", 11) == 0;
    if (looping) {
        // The next sub-block: 1, then the number of repeats (0: forever), low byte first.
        if (DGifGetExtensionNext(gif_, &block) != GIF_OK) {
            fail("extension", gif_->Error);
        }
        if (block != nullptr && block[0] == 3 && block[1] == 1) {
            // Bytes 44 and 1 give 44 + 1 * 256 = 300 repeats.
            loop_count_ = block[2] | (block[3] << 8);
        }
    }
    while (block != nullptr) {
        if (DGifGetExtensionNext(gif_, &block) != GIF_OK) {
            fail("extension", gif_->Error);
        }
    }
}

std::optional<PlayedFrame> GifPlayer::next_frame() {
    // Starts afresh on each call, so a graphics control applies only to the image that follows it
    // and is not carried over to later ones.
    PlayedFrame frame;
    for (;;) {
        GifRecordType type = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif_, &type) != GIF_OK) {
            fail("record type", gif_->Error);
        }
        if (type == TERMINATE_RECORD_TYPE) {
            return std::nullopt;
        }
        if (type == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* block = nullptr;
            if (DGifGetExtension(gif_, &code, &block) != GIF_OK) {
                fail("extension", gif_->Error);
            }
            read_extension(code, block, frame);
            continue;
        }
        if (type != IMAGE_DESC_RECORD_TYPE) {
            throw std::runtime_error("decoding the GIF: unexpected record");
        }
        if (DGifGetImageDesc(gif_) != GIF_OK) {
            fail("image descriptor", gif_->Error);
        }
        break;
    }
    const GifImageDesc& image = gif_->Image;
    EXPECT_FALSE(image.Interlace) << "interlaced image";
    EXPECT_EQ(image.ColorMap, nullptr) << "local colour table";
    EXPECT_TRUE(frame.control.DisposalMode == DISPOSAL_UNSPECIFIED ||
                frame.control.DisposalMode == DISPOSE_DO_NOT)
        << "disposal " << frame.control.DisposalMode;
    frame.rect = {image.Left, image.Top, image.Width, image.Height};
    // Must come before painting, since paint() indexes the canvas unchecked: on a screen 320 wide,
    // an image at 300 with width 30 ends at 330 and is refused.
    if (frame.rect.x < 0 || frame.rect.y < 0 || frame.rect.right() > gif_->SWidth ||
        frame.rect.bottom() > gif_->SHeight) {
        throw std::runtime_error("decoding the GIF: image outside the screen");
    }
    std::vector<GifPixelType> line(static_cast<std::size_t>(image.Width));
    for (int y = frame.rect.y; y < frame.rect.bottom(); ++y) {
        // giflib hands out rows in stored order, which is top to bottom without interlacing. All
        // of them have to be read before the next record can be.
        if (DGifGetLine(gif_, line.data(), image.Width) != GIF_OK) {
            fail("image data", gif_->Error);
        }
        for (int x = 0; x < image.Width; ++x) {
            const int index = line[static_cast<std::size_t>(x)];
            // Without a transparent colour the control holds -1, which no index from 0 to 255
            // equals, so every pixel is painted.
            if (index != frame.control.TransparentColor) {
                paint(frame.rect.x + x, y, index);
            }
        }
    }
    return frame;
}

std::optional<monitor::Rgb> GifPlayer::shown(int x, int y) const {
    const int index = canvas_[static_cast<std::size_t>(y) * static_cast<std::size_t>(gif_->SWidth) +
                              static_cast<std::size_t>(x)];
    if (index < 0 || static_cast<std::size_t>(index) >= palette_.size()) {
        return std::nullopt;
    }
    return palette_[static_cast<std::size_t>(index)];
}

std::string first_difference(const GifPlayer& player, const graphics::Framebuffer& screen) {
    // With no foreign pixels, each canvas pixel is either lit or black, so comparing the bitmaps
    // settles the matter.
    if (player.foreign_pixels() == 0 && player.lit_pixels() == screen) {
        return {};
    }
    const monitor::Rgb lit = player.lit_colour();
    for (int y = 0; y < graphics::Framebuffer::HEIGHT; ++y) {
        for (int x = 0; x < graphics::Framebuffer::WIDTH; ++x) {
            const monitor::Rgb expected = screen.lit(x, y) ? lit : monitor::BLACK;
            const auto actual = player.shown(x, y);
            // A pixel that was never painted differs even from a dark one, and is reported as
            // "nothing".
            if (actual != expected) {
                return "pixel (" + std::to_string(x) + ", " + std::to_string(y) + "): GIF shows " +
                       describe(actual) + ", the screen is " + (screen.lit(x, y) ? "lit" : "dark");
            }
        }
    }
    // Reached when the pixels within the screen's size all match but foreign ones remain on a
    // larger canvas.
    return "the canvas differs from the screen outside it";
}

}  // namespace linetrail::recording
