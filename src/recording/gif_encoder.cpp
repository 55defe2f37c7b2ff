#include "recording/gif_encoder.h"

#include <gif_lib.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "recording/lzw_encoder.h"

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
    GifWriter(Bytes& out, const ColorMapObject& palette, Looping looping) : out_(out) {
        int error = 0;
        gif_ = EGifOpen(&out_, append, &error);
        if (gif_ == nullptr) {
            fail("open", error);
        }
        EGifSetGifVersion(gif_, true);
        check(EGifPutScreenDesc(gif_, Framebuffer::WIDTH, Framebuffer::HEIGHT, 8, DARK_INDEX,
                                &palette),
              "screen descriptor");
        if (looping == Looping::Forever) {
            put_loop_extension();
        }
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

    // The image's LZW data, already in sub-blocks, then the empty block that ends it.
    void put_image_data(const std::vector<std::uint8_t>& blocks) {
        for (std::size_t i = 0; i < blocks.size(); i += std::size_t{blocks[i]} + 1) {
            check(EGifPutCodeNext(gif_, blocks.data() + i), "image data");
        }
        check(EGifPutCodeNext(gif_, nullptr), "image data");
    }

    void close() {
        int error = 0;
        if (EGifCloseFile(std::exchange(gif_, nullptr), &error) != GIF_OK) {
            fail("close", error);
        }
    }

  private:
    // The application extension browsers and viewers read as "repeat forever".
    void put_loop_extension() {
        static constexpr std::array<GifByteType, 11> NAME{'N', 'E', 'T', 'S', 'C', 'A',
                                                          'P', 'E', '2', '.', '0'};
        static constexpr std::array<GifByteType, 3> REPEAT_FOREVER{1, 0, 0};
        check(EGifPutExtensionLeader(gif_, APPLICATION_EXT_FUNC_CODE), "loop extension");
        check(EGifPutExtensionBlock(gif_, NAME.size(), NAME.data()), "loop extension");
        check(EGifPutExtensionBlock(gif_, REPEAT_FOREVER.size(), REPEAT_FOREVER.data()),
              "loop extension");
        check(EGifPutExtensionTrailer(gif_), "loop extension");
    }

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

// The indices one row of a frame may use. A changed pixel must show its new colour;
// an unchanged one may show its colour or be transparent, whichever makes fewer codes
// (the encoder chooses). Runs of unchanged bytes are filled eight pixels at a time.
void choose_indices(const std::uint8_t* before, const std::uint8_t* after, int x0, int x1,
                    IndexChoice* out) {
    constexpr IndexChoice KEEP_DARK = only(DARK_INDEX) | only(TRANSPARENT_INDEX);
    constexpr IndexChoice KEEP_LIT = only(LIT_INDEX) | only(TRANSPARENT_INDEX);
    for (int x = x0; x < x1; ++x) {
        const bool is_lit = bit(after, x);
        if (bit(before, x) == is_lit) {
            *out++ = is_lit ? KEEP_LIT : KEEP_DARK;
        } else {
            *out++ = only(is_lit ? LIT_INDEX : DARK_INDEX);
        }
    }
}

// One index for every pixel among those it allows, such that the image, read as one
// line of pixels, changes index as seldom as possible: long runs of one index are what
// LZW codes in few codes. Ties go to the transparent index, then the lower one.
void fewest_runs(std::span<const IndexChoice> choices, std::vector<IndexChoice>& out) {
    constexpr std::size_t INDICES = 3;
    constexpr std::uint32_t UNREACHABLE = UINT32_MAX / 2;
    // from[i][k]: the index pixel i - 1 takes on the best way to give pixel i index k.
    std::vector<std::array<std::uint8_t, INDICES>> from(choices.size());
    std::array<std::uint32_t, INDICES> cost{};
    for (std::size_t i = 0; i < choices.size(); ++i) {
        std::array<std::uint32_t, INDICES> next{};
        for (std::size_t k = 0; k < INDICES; ++k) {
            if ((choices[i] & only(static_cast<std::uint8_t>(k))) == 0) {
                next[k] = UNREACHABLE;
                continue;
            }
            // Staying on k costs nothing; coming from the cheapest other index, one run.
            std::size_t best = k;
            std::uint32_t best_cost = cost[k];
            for (std::size_t j = 0; j < INDICES; ++j) {
                if (j != k && cost[j] + 1 < best_cost) {
                    best = j;
                    best_cost = cost[j] + 1;
                }
            }
            next[k] = i == 0 ? 0 : best_cost;
            from[i][k] = static_cast<std::uint8_t>(best);
        }
        cost = next;
    }
    out.resize(choices.size());
    std::size_t k = TRANSPARENT_INDEX;
    for (std::size_t j = 0; j < INDICES; ++j) {
        if (cost[j] < cost[k]) {
            k = j;
        }
    }
    for (std::size_t i = choices.size(); i-- > 0;) {
        out[i] = only(static_cast<std::uint8_t>(k));
        k = from[i][k];
    }
}

// The image's data in the fewest bytes of a few ways of choosing its indices: every
// unchanged pixel transparent, every one its own colour, the fewest runs, or pixel by
// pixel while coding, leaning one way or the other. No one way is best for every
// frame: long runs of transparency suit sparse changes, colours suit dense ones.
std::vector<std::uint8_t> smallest_encoding(LzwEncoder& lzw, std::span<const IndexChoice> choices,
                                            std::vector<IndexChoice>& fixed) {
    using Preference = LzwEncoder::Preference;
    std::vector<std::uint8_t> best = lzw.encode(choices, Preference::Highest);
    const auto consider = [&best](std::vector<std::uint8_t> candidate) {
        if (candidate.size() < best.size()) {
            best = std::move(candidate);
        }
    };
    consider(lzw.encode(choices, Preference::Lowest));
    fixed.resize(choices.size());
    for (const auto keep : {only(TRANSPARENT_INDEX), IndexChoice{0}}) {
        for (std::size_t i = 0; i < choices.size(); ++i) {
            const IndexChoice choice = choices[i];
            const auto colour = static_cast<IndexChoice>(choice & ~only(TRANSPARENT_INDEX));
            // An unchanged pixel: keep only the transparent index, or only its colour.
            fixed[i] = std::has_single_bit(choice) ? choice : keep != 0 ? keep : colour;
        }
        consider(lzw.encode(fixed, Preference::Highest));
    }
    fewest_runs(choices, fixed);
    consider(lzw.encode(fixed, Preference::Highest));
    return best;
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
    bool out_of_memory = false;  // failed for memory on a worker: to be encoded again
};

void encode_batch(std::span<const CapturedFrame> frames, Batch& batch, const FrameTiming& timing,
                  const ColorMapObject& palette, std::atomic<std::size_t>& frames_done) {
    Bytes out;
    GifWriter gif(out, palette, Looping::Once);
    const std::size_t header_size = out.size();
    // A copy, so a batch that ran out of memory can be encoded again from its start.
    auto shown_now = std::make_unique<Framebuffer>(*batch.shown_before);
    Framebuffer& shown = *shown_now;
    auto next = std::make_unique<Framebuffer>(shown);
    std::vector<IndexChoice> choices;
    std::vector<IndexChoice> alternative;
    LzwEncoder lzw;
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
        choices.resize(static_cast<std::size_t>(rect.width) *
                       static_cast<std::size_t>(rect.height));
        IndexChoice* row_choices = choices.data();
        for (int y = rect.y; y < rect.bottom(); ++y) {
            if (first) {
                for (int x = rect.x; x < rect.right(); ++x) {
                    row_choices[x - rect.x] = only(bit(next->row(y), x) ? LIT_INDEX : DARK_INDEX);
                }
            } else {
                choose_indices(shown.row(y), next->row(y), rect.x, rect.right(), row_choices);
            }
            row_choices += rect.width;
        }
        gif.put_image_data(smallest_encoding(lzw, choices, alternative));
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
                 Looping looping, const EncodingProgress& progress) {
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
        const auto encode = [&](Batch& batch) {
            std::exception_ptr error;
            try {
                encode_batch(frames, batch, timing, *palette, frames_done);
            } catch (const std::bad_alloc&) {
                // A worker's memory (its own heap arena, its stack) is what runs out
                // first under an address-space limit: try once more on this thread.
                batch.out_of_memory = true;
            } catch (...) {
                error = std::current_exception();
            }
            const std::scoped_lock lock(mutex);
            if (error && !failure) {
                failure = error;
            }
            --batches_left;
            finished.notify_all();
        };
        std::vector<std::jthread> threads;
        threads.reserve(batches.size());
        std::size_t started = 0;
        for (; started < batches.size(); ++started) {
            try {
                threads.emplace_back(encode, std::ref(batches[started]));
            } catch (const std::system_error&) {
                // No more threads may be made (a process limit, no memory for a
                // stack): the batches left are encoded here, one after another.
                break;
            }
        }
        for (std::size_t index = started; index < batches.size(); ++index) {
            encode(batches[index]);
            if (progress) {
                progress(frames_done.load(std::memory_order_relaxed), frames.size());
            }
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
    for (Batch& batch : batches) {
        if (batch.out_of_memory) {
            // On this thread a lack of memory is final, and reaches the caller.
            encode_batch(frames, batch, timing, *palette, frames_done);
        }
    }

    Bytes out;
    GifWriter gif(out, *palette, looping);
    for (const Batch& batch : batches) {
        out.insert(out.end(), batch.images.begin(), batch.images.end());
    }
    gif.close();
    return out;
}

}  // namespace linetrail::recording
