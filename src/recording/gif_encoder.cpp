#include "recording/gif_encoder.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "pace/step.h"
#include "recording/gif_writer.h"
#include "recording/index_choice.h"
#include "recording/lzw_encoder.h"

// The recording is encoded in batches of consecutive frames, one a thread: each batch
// is written as a GIF of its own (gif_writer), its images' indices chosen to code
// small (index_choice), and the batches' images are spliced in order under one header.
namespace linetrail::recording {
namespace {

using graphics::Framebuffer;
using graphics::Rect;
using Bytes = std::vector<std::byte>;

constexpr std::byte GIF_TRAILER{0x3B};
constexpr std::size_t MAX_WORKERS = 16;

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
                  monitor::Rgb lit, std::atomic<std::size_t>& frames_done) {
    Bytes out;
    GifWriter gif(append_to(out), lit, Looping::Once);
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
                        first ? std::nullopt : std::optional(TRANSPARENT_INDEX));
        gif.put_image(rect);
        choices.resize(static_cast<std::size_t>(rect.width) *
                       static_cast<std::size_t>(rect.height));
        IndexChoice* row_choices = choices.data();
        for (int y = rect.y; y < rect.bottom(); ++y) {
            if (first) {
                own_colours(next->row(y), rect.x, rect.right(), row_choices);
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
    if (out.empty() || out.back() != GIF_TRAILER) {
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

// Holds what is shown for `hold`, to the nearest centisecond (half up): images of one transparent
// pixel, as many as a delay's 16 bits of centiseconds need (none for a hold under 5 ms).
void hold_final_screen(GifWriter& gif, std::chrono::milliseconds hold) {
    const auto held =
        static_cast<std::uint32_t>((std::max<std::int64_t>(0, hold.count()) + 5) / 10);
    LzwEncoder lzw;
    const std::array<IndexChoice, 1> transparent{only(TRANSPARENT_INDEX)};
    const auto pixel = lzw.encode(transparent, LzwEncoder::Preference::Lowest);
    for (std::uint32_t left = held; left > 0;) {
        const auto delay = static_cast<std::uint16_t>(std::min<std::uint32_t>(left, 0xFFFF));
        gif.put_control(delay, TRANSPARENT_INDEX);
        gif.put_image(Rect{0, 0, 1, 1});
        gif.put_image_data(pixel);
        left -= delay;
    }
}

}  // namespace

Bytes encode_gif(std::span<const CapturedFrame> frames, const FrameTiming& timing, monitor::Rgb lit,
                 Looping looping, const EncodingProgress& progress,
                 std::chrono::milliseconds hold) {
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
                encode_batch(frames, batch, timing, lit, frames_done);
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
            encode_batch(frames, batch, timing, lit, frames_done);
        }
    }

    Bytes out;
    GifWriter gif(append_to(out), lit, looping);
    for (const Batch& batch : batches) {
        out.insert(out.end(), batch.images.begin(), batch.images.end());
    }
    if (looping == Looping::Forever) {
        hold_final_screen(gif, hold);
    }
    gif.close();
    return out;
}

}  // namespace linetrail::recording
