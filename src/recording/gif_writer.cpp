#include "recording/gif_writer.h"

#include <gif_lib.h>

#include <array>
#include <memory>
#include <new>
#include <string>
#include <utility>

namespace linetrail::recording {
namespace {

[[noreturn]] void fail(const std::string& action, int error) {
    // Memory is reported as memory, whichever allocation ran short: giflib's own or ours.
    if (error == E_GIF_ERR_NOT_ENOUGH_MEM) {
        throw std::bad_alloc();
    }
    const char* reason = GifErrorString(error);
    throw GifEncodingError("GIF encoding failed: " + action + ": " +
                           (reason != nullptr ? reason : "unknown error"));
}

struct ColourMapDeleter {
    void operator()(ColorMapObject* map) const { GifFreeMapObject(map); }
};
using ColourMap = std::unique_ptr<ColorMapObject, ColourMapDeleter>;

ColourMap make_palette(monitor::Rgb lit) {
    // Four entries: GIF colour tables come in powers of two. The transparent entry is
    // black too, for viewers that ignore transparency.
    const std::array<GifColorType, 4> colours{{
        {monitor::BLACK.r, monitor::BLACK.g, monitor::BLACK.b},
        {lit.r, lit.g, lit.b},
        {monitor::BLACK.r, monitor::BLACK.g, monitor::BLACK.b},
        {monitor::BLACK.r, monitor::BLACK.g, monitor::BLACK.b},
    }};
    ColourMap map(GifMakeMapObject(static_cast<int>(colours.size()), colours.data()));
    if (!map) {
        throw std::bad_alloc();
    }
    return map;
}

}  // namespace

GifSink append_to(std::vector<std::byte>& out) {
    return [&out](std::span<const std::byte> bytes) {
        out.insert(out.end(), bytes.begin(), bytes.end());
    };
}

GifWriter::GifWriter(GifSink sink, monitor::Rgb lit, Looping looping) : sink_(std::move(sink)) {
    const ColourMap palette = make_palette(lit);
    int error = 0;
    gif_ = EGifOpen(this, write_out, &error);
    if (gif_ == nullptr) {
        fail("open", error);
    }
    // The destructor does not run for a constructor that throws: close here.
    try {
        EGifSetGifVersion(gif_, true);
        check(EGifPutScreenDesc(gif_, graphics::Framebuffer::WIDTH, graphics::Framebuffer::HEIGHT,
                                8, DARK_INDEX, palette.get()),
              "screen descriptor");
        if (looping == Looping::Forever) {
            put_loop_extension();
        }
    } catch (...) {
        abandoned_ = true;
        EGifCloseFile(std::exchange(gif_, nullptr), &error);
        throw;
    }
}

GifWriter::~GifWriter() {
    if (gif_ != nullptr) {
        // Closing writes the trailer: an abandoned writer's sink takes nothing more.
        abandoned_ = true;
        int error = 0;
        EGifCloseFile(gif_, &error);
    }
}

// giflib's output function, called from within giflib: nothing may be thrown from
// here through its C frames. What the sink throws is kept, giflib is told the write
// failed (a short count), and check() throws it again once giflib has returned.
int GifWriter::write_out(GifFileType* gif, const std::uint8_t* data, int length) {
    auto& writer = *static_cast<GifWriter*>(gif->UserData);
    if (writer.abandoned_ || writer.sink_failure_) {
        return writer.abandoned_ ? length : 0;
    }
    try {
        writer.sink_(
            std::span(reinterpret_cast<const std::byte*>(data), static_cast<std::size_t>(length)));
    } catch (...) {
        writer.sink_failure_ = std::current_exception();
        return 0;
    }
    return length;
}

void GifWriter::check(int result, const char* action) {
    if (sink_failure_) {
        std::rethrow_exception(std::exchange(sink_failure_, nullptr));
    }
    if (result != GIF_OK) {
        fail(action, gif_->Error);
    }
}

void GifWriter::put_control(std::uint16_t delay_centiseconds,
                            std::optional<std::uint8_t> transparent) {
    GraphicsControlBlock control{};
    control.DisposalMode = DISPOSE_DO_NOT;
    control.UserInputFlag = false;
    control.DelayTime = delay_centiseconds;
    control.TransparentColor = transparent ? int{*transparent} : NO_TRANSPARENT_COLOR;
    std::array<GifByteType, 4> extension{};
    const auto length = EGifGCBToExtension(&control, extension.data());
    check(
        EGifPutExtension(gif_, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), extension.data()),
        "graphics control");
}

void GifWriter::put_image(const graphics::Rect& rect) {
    check(EGifPutImageDesc(gif_, rect.x, rect.y, rect.width, rect.height, false, nullptr),
          "image descriptor");
}

void GifWriter::put_image_data(const std::vector<std::uint8_t>& blocks) {
    for (std::size_t i = 0; i < blocks.size(); i += std::size_t{blocks[i]} + 1) {
        check(EGifPutCodeNext(gif_, blocks.data() + i), "image data");
    }
    check(EGifPutCodeNext(gif_, nullptr), "image data");
}

void GifWriter::close() {
    int error = 0;
    const int result = EGifCloseFile(std::exchange(gif_, nullptr), &error);
    if (sink_failure_) {
        std::rethrow_exception(std::exchange(sink_failure_, nullptr));
    }
    if (result != GIF_OK) {
        fail("close", error);
    }
}

// The application extension browsers and viewers read as "repeat forever".
void GifWriter::put_loop_extension() {
    static constexpr std::array<GifByteType, 11> NAME{'N', 'E', 'T', 'S', 'C', 'A',
                                                      'P', 'E', '2', '.', '0'};
    static constexpr std::array<GifByteType, 3> REPEAT_FOREVER{1, 0, 0};
    check(EGifPutExtensionLeader(gif_, APPLICATION_EXT_FUNC_CODE), "loop extension");
    check(EGifPutExtensionBlock(gif_, NAME.size(), NAME.data()), "loop extension");
    check(EGifPutExtensionBlock(gif_, REPEAT_FOREVER.size(), REPEAT_FOREVER.data()),
          "loop extension");
    check(EGifPutExtensionTrailer(gif_), "loop extension");
}

}  // namespace linetrail::recording
