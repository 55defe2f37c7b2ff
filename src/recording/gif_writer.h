#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "graphics/rect.h"
#include "monitor/phosphor.h"
#include "recording/gif_encoder.h"

struct GifFileType;

namespace linetrail::recording {

// Takes each piece of a GIF as giflib writes it. It may throw; the writer carries
// what it throws past giflib's frames and throws it again from the call that wrote.
using GifSink = std::function<void(std::span<const std::byte>)>;

// A 720 x 348 GIF89a being written through giflib with a four-entry palette of black
// and `lit` (see DARK_INDEX, LIT_INDEX, TRANSPARENT_INDEX): the header, screen
// descriptor and (played forever) the loop extension on opening, the trailer on
// close(). Abandoned, it is closed without complaint and without writing more.
// Every failure throws: GifEncodingError for giflib's own, or whatever the sink
// threw (std::bad_alloc, say), never through giflib.
class GifWriter {
  public:
    GifWriter(GifSink sink, monitor::Rgb lit, Looping looping);
    ~GifWriter();
    GifWriter(const GifWriter&) = delete;
    GifWriter& operator=(const GifWriter&) = delete;
    GifWriter(GifWriter&&) = delete;
    GifWriter& operator=(GifWriter&&) = delete;

    // A graphics control extension: the next image's delay, and its transparent
    // index, if it has one.
    void put_control(std::uint16_t delay_centiseconds, std::optional<std::uint8_t> transparent);
    void put_image(const graphics::Rect& rect);
    // The image's LZW data, already in sub-blocks (as LzwEncoder makes them), then the
    // empty block that ends it.
    void put_image_data(const std::vector<std::uint8_t>& blocks);
    void close();

  private:
    static int write_out(GifFileType* gif, const std::uint8_t* data, int length);
    void put_loop_extension();
    void check(int result, const char* action);

    GifSink sink_;
    std::exception_ptr sink_failure_;  // what the sink threw, held while giflib returns
    bool abandoned_ = false;           // the sink takes nothing more
    GifFileType* gif_ = nullptr;
};

// A GifSink that appends to `out`.
[[nodiscard]] GifSink append_to(std::vector<std::byte>& out);

}  // namespace linetrail::recording
