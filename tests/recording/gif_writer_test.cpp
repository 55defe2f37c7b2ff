// The GIF writer's boundary with giflib: whatever its sink throws reaches the caller
// as itself, never through giflib's C frames, and a writer that failed writes nothing
// more, not even on being destroyed.
#include "recording/gif_writer.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "gif_player.h"
#include "monitor/phosphor.h"
#include "recording/lzw_encoder.h"

namespace linetrail::recording {
namespace {

constexpr monitor::Rgb LIT{51, 255, 102};

// A small recording written through `sink`: both loop settings' headers, a control
// and an image, its data and the trailer, so every kind of giflib call writes.
void write_small_gif(const GifSink& sink) {
    GifWriter gif(sink, LIT, Looping::Forever);
    LzwEncoder lzw;
    const std::vector<IndexChoice> pixels(16, only(LIT_INDEX));
    gif.put_control(4, std::nullopt);
    gif.put_image(Rect{10, 20, 4, 4});
    gif.put_image_data(lzw.encode(pixels, LzwEncoder::Preference::Highest));
    gif.put_control(4, TRANSPARENT_INDEX);
    gif.put_image(Rect{0, 0, 4, 4});
    gif.put_image_data(lzw.encode(pixels, LzwEncoder::Preference::Highest));
    gif.close();
}

// Not derived from std::exception: the writer must carry any exception, not a kind.
struct SinkGone {
    int write = 0;
};

struct Failure {
    std::string name;
    std::function<void(int write)> raise;
    std::function<bool(const std::exception_ptr&, int write)> is_it;
};

std::ostream& operator<<(std::ostream& out, const Failure& failure) {
    return out << failure.name;
}

class GifWriterSinkFailure : public testing::TestWithParam<Failure> {};

TEST_P(GifWriterSinkFailure, ArrivesAsItselfAtEveryWriteAndNothingMoreIsWritten) {
    std::vector<std::byte> whole;
    int writes = 0;
    write_small_gif([&](std::span<const std::byte> bytes) {
        ++writes;
        whole.insert(whole.end(), bytes.begin(), bytes.end());
    });
    ASSERT_GT(writes, 8) << "too few writes to reach every kind of giflib call";
    {
        // Written piece by piece, the GIF is what append_to makes of it, and plays.
        std::vector<std::byte> appended;
        write_small_gif(append_to(appended));
        EXPECT_EQ(appended, whole);
        GifPlayer player(whole, LIT);
        EXPECT_TRUE(player.next_frame().has_value());
    }

    const Failure& failure = GetParam();
    for (int failing = 1; failing <= writes; ++failing) {
        SCOPED_TRACE("the sink fails at write " + std::to_string(failing) + " of " +
                     std::to_string(writes));
        int calls = 0;
        std::exception_ptr caught;
        try {
            write_small_gif([&](std::span<const std::byte> /*bytes*/) {
                if (++calls == failing) {
                    failure.raise(failing);
                }
            });
        } catch (...) {
            caught = std::current_exception();
        }
        ASSERT_TRUE(caught) << "the failure was lost";
        EXPECT_TRUE(failure.is_it(caught, failing)) << "a different exception arrived";
        EXPECT_EQ(calls, failing) << "the writer went on writing after its sink failed";
    }
}

template <typename Exception>
bool holds(const std::exception_ptr& caught, const std::function<bool(const Exception&)>& check) {
    try {
        std::rethrow_exception(caught);
    } catch (const Exception& exception) {
        return check(exception);
    } catch (...) {
        return false;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Exceptions, GifWriterSinkFailure,
    testing::Values(Failure{"out_of_memory", [](int /*write*/) { throw std::bad_alloc(); },
                            [](const std::exception_ptr& caught, int /*write*/) {
                                return holds<std::bad_alloc>(caught,
                                                             [](const auto&) { return true; });
                            }},
                    Failure{"any_exception", [](int write) { throw SinkGone{write}; },
                            [](const std::exception_ptr& caught, int write) {
                                return holds<SinkGone>(caught, [write](const SinkGone& gone) {
                                    return gone.write == write;
                                });
                            }}),
    [](const testing::TestParamInfo<Failure>& param) { return param.param.name; });

}  // namespace
}  // namespace linetrail::recording
