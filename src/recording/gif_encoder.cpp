#include "recording/gif_encoder.h"

#include <gif_lib.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

namespace linetrail::recording {
namespace {

using graphics::Framebuffer;
using Bytes = std::vector<std::byte>;

constexpr GifByteType GIF_TRAILER = 0x3B;
constexpr std::size_t MAX_WORKERS = 16;

[[noreturn]] void fail(const std::string& action, int error) {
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

// A GIF being written into memory: the header and screen descriptor on opening, the
// trailer on close(). Abandoned, it is closed without complaint.
class GifWriter {
  public:
    GifWriter(Bytes& out, const ColorMapObject& palette) : out_(out) {
        int error = 0;
        gif_ = EGifOpen(&out_, append, &error);
        if (gif_ == nullptr) {
            fail("open", error);
        }
        EGifSetGifVersion(gif_, true);
        check(EGifPutScreenDesc(gif_, Framebuffer::WIDTH, Framebuffer::HEIGHT, 8, DARK_INDEX,
                                &palette),
              "screen descriptor");
    }
    ~GifWriter() {
        if (gif_ != nullptr) {
            int error = 0;
            EGifCloseFile(gif_, &error);
        }
    }
    GifWriter(const GifWriter&) = delete;
    GifWriter& operator=(const GifWriter&) = delete;
    GifWriter(GifWriter&&) = delete;
    GifWriter& operator=(GifWriter&&) = delete;

    void put_control(std::uint16_t delay, int transparent) {
        GraphicsControlBlock control{};
        control.DisposalMode = DISPOSE_DO_NOT;
        control.UserInputFlag = false;
        control.DelayTime = delay;
        control.TransparentColor = transparent;
        std::array<GifByteType, 4> extension{};
        const auto length = EGifGCBToExtension(&control, extension.data());
        check(EGifPutExtension(gif_, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length),
                               extension.data()),
              "graphics control");
    }

    void put_image(const Rect& rect) {
        check(EGifPutImageDesc(gif_, rect.x, rect.y, rect.width, rect.height, false, nullptr),
              "image descriptor");
    }

    void put_line(std::vector<GifPixelType>& line, int width) {
        check(EGifPutLine(gif_, line.data(), width), "image data");
    }

    void close() {
        int error = 0;
        if (EGifCloseFile(std::exchange(gif_, nullptr), &error) != GIF_OK) {
            fail("close", error);
        }
    }

  private:
    static int append(GifFileType* gif, const GifByteType* data, int length) {
        auto* out = static_cast<Bytes*>(gif->UserData);
        const auto* first = reinterpret_cast<const std::byte*>(data);
        out->insert(out->end(), first, first + length);
        return length;
    }

    void check(int result, const char* action) const {
        if (result != GIF_OK) {
            fail(action, gif_->Error);
        }
    }

    Bytes& out_;
    GifFileType* gif_ = nullptr;
};

bool bit(const std::uint8_t* row, int x) {
    return (row[x >> 3] & (0x80U >> (x & 7))) != 0;
}

// The indices of one row of a frame. A changed pixel shows its new colour; every
// unchanged pixel is transparent, so the rows are long runs of one index broken only
// where something was drawn or erased, which LZW codes in few codes. (Letting
// unchanged pixels show their colour where that lengthens a run gave larger files.)
void choose_indices(const std::uint8_t* before, const std::uint8_t* after, int x0, int x1,
                    GifPixelType* line) {
    int x = x0;
    while (x < x1) {
        const int byte = x >> 3;
        const int end = std::min(x1, (byte + 1) * 8);
        if (before[byte] == after[byte]) {
            std::fill(line, line + (end - x), TRANSPARENT_INDEX);
            line += end - x;
            x = end;
            continue;
        }
        for (; x < end; ++x) {
            const bool is_lit = bit(after, x);
            *line++ = bit(before, x) == is_lit ? TRANSPARENT_INDEX
                      : is_lit                 ? LIT_INDEX
                                               : DARK_INDEX;
        }
    }
}

void apply(const CapturedFrame& frame, Framebuffer& screen) {
    const auto width = static_cast<std::size_t>(frame.byte_width());
    for (int row = 0; row < frame.rect.height; ++row) {
        std::memcpy(screen.row(frame.rect.y + row) + frame.first_byte(),
                    frame.bytes.data() + static_cast<std::size_t>(row) * width, width);
    }
}

// A run of consecutive frames, encoded on its own thread as a GIF of its own; the
// images of all the runs, spliced in order under one header, make the recording.
struct Batch {
    std::size_t first = 0;
    std::size_t end = 0;
    std::unique_ptr<Framebuffer> shown_before;  // what a viewer shows before `first`
    Bytes images;                               // the batch's images, without header or trailer
};

void encode_batch(std::span<const CapturedFrame> frames, Batch& batch, const FrameTiming& timing,
                  const ColorMapObject& palette, std::atomic<std::size_t>& frames_done) {
    Bytes out;
    GifWriter gif(out, palette);
    const std::size_t header_size = out.size();
    Framebuffer& shown = *batch.shown_before;
    auto next = std::make_unique<Framebuffer>(shown);
    std::vector<GifPixelType> line(Framebuffer::WIDTH);
    std::uint64_t steps_before = batch.first == 0 ? 0 : frames[batch.first - 1].steps;

    for (std::size_t index = batch.first; index < batch.end; ++index) {
        const CapturedFrame& frame = frames[index];
        const bool first = index == 0;
        // A frame in which nothing changed still needs an image: one transparent pixel.
        const Rect rect = frame.rect.width == 0 ? Rect{0, 0, 1, 1} : frame.rect;
        apply(frame, *next);
        gif.put_control(timing.delay_centiseconds(steps_before, frame.steps),
                        first ? NO_TRANSPARENT_COLOR : TRANSPARENT_INDEX);
        gif.put_image(rect);
        for (int y = rect.y; y < rect.bottom(); ++y) {
            if (first) {
                for (int x = rect.x; x < rect.right(); ++x) {
                    line[static_cast<std::size_t>(x - rect.x)] =
                        bit(next->row(y), x) ? LIT_INDEX : DARK_INDEX;
                }
            } else {
                choose_indices(shown.row(y), next->row(y), rect.x, rect.right(), line.data());
            }
            gif.put_line(line, rect.width);
        }
        apply(frame, shown);
        steps_before = frame.steps;
        frames_done.fetch_add(1, std::memory_order_relaxed);
    }
    gif.close();
    if (out.empty() || out.back() != std::byte{GIF_TRAILER}) {
        throw GifEncodingError("GIF encoding failed: no trailer written");
    }
    batch.images.assign(out.begin() + static_cast<std::ptrdiff_t>(header_size), out.end() - 1);
}

// Splits the frames into runs of about equal pixel counts, one per worker, and works
// out the screen before each run.
std::vector<Batch> plan_batches(std::span<const CapturedFrame> frames, std::size_t workers) {
    std::uint64_t total_pixels = 0;
    for (const auto& frame : frames) {
        total_pixels += static_cast<std::uint64_t>(frame.rect.width) *
                        static_cast<std::uint64_t>(frame.rect.height);
    }
    std::vector<Batch> batches;
    Framebuffer screen;
    std::uint64_t pixels = 0;
    Batch batch;
    batch.shown_before = std::make_unique<Framebuffer>(screen);
    for (std::size_t index = 0; index < frames.size(); ++index) {
        const auto& frame = frames[index];
        pixels += static_cast<std::uint64_t>(frame.rect.width) *
                  static_cast<std::uint64_t>(frame.rect.height);
        apply(frame, screen);
        const auto share = total_pixels * (batches.size() + 1) / workers;
        if (pixels >= share && index + 1 < frames.size()) {
            batch.end = index + 1;
            batches.push_back(std::move(batch));
            batch = Batch{};
            batch.first = index + 1;
            batch.shown_before = std::make_unique<Framebuffer>(screen);
        }
    }
    batch.end = frames.size();
    batches.push_back(std::move(batch));
    return batches;
}

}  // namespace

Bytes encode_gif(std::span<const CapturedFrame> frames, const FrameTiming& timing, monitor::Rgb lit,
                 const EncodingProgress& progress) {
    const ColourMap palette = make_palette(lit);
    const std::size_t workers =
        std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, MAX_WORKERS);
    std::vector<Batch> batches = plan_batches(frames, workers);

    std::atomic<std::size_t> frames_done{0};
    std::mutex mutex;
    std::condition_variable finished;
    std::size_t batches_left = batches.size();
    std::exception_ptr failure;
    {
        std::vector<std::jthread> threads;
        threads.reserve(batches.size());
        for (Batch& batch : batches) {
            threads.emplace_back([&, batch_ptr = &batch] {
                std::exception_ptr error;
                try {
                    encode_batch(frames, *batch_ptr, timing, *palette, frames_done);
                } catch (...) {
                    error = std::current_exception();
                }
                const std::scoped_lock lock(mutex);
                if (error && !failure) {
                    failure = error;
                }
                --batches_left;
                finished.notify_all();
            });
        }
        std::unique_lock lock(mutex);
        while (batches_left > 0) {
            finished.wait_for(lock, std::chrono::milliseconds(20));
            if (progress) {
                lock.unlock();
                progress(frames_done.load(std::memory_order_relaxed), frames.size());
                lock.lock();
            }
        }
    }
    if (failure) {
        std::rethrow_exception(failure);
    }

    Bytes out;
    GifWriter gif(out, *palette);
    for (const Batch& batch : batches) {
        out.insert(out.end(), batch.images.begin(), batch.images.end());
    }
    gif.close();
    return out;
}

}  // namespace linetrail::recording
