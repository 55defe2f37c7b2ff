#include "host/png_snapshot.h"

#include <png.h>

#include <array>
#include <csetjmp>
#include <cstring>
#include <exception>
#include <new>
#include <string>
#include <utility>

namespace linetrail::host {
namespace {

// What libpng's callbacks reach: the sink, and how the encoding failed. libpng reports
// a failure by longjmp, which must never leave a C++ object with a destructor behind:
// every callback keeps C++ work in calls that have returned before it jumps.
struct PngOutput {
    const PngSink* sink = nullptr;
    std::exception_ptr sink_failure;  // what the sink threw
    std::array<char, 128> message{};  // libpng's reason, when it failed on its own

    // Hands the bytes to the sink; false, with what it threw kept, if it threw.
    bool take(png_const_bytep data, png_size_t length) noexcept {
        try {
            (*sink)(std::span(reinterpret_cast<const std::byte*>(data), length));
            return true;
        } catch (...) {
            sink_failure = std::current_exception();
            return false;
        }
    }
};

PngOutput& output_of(png_structp png) {
    return *static_cast<PngOutput*>(png_get_error_ptr(png));
}

// NOLINTNEXTLINE(readability-non-const-parameter): libpng's callback signature
void write_bytes(png_structp png, png_bytep data, png_size_t length) {
    if (!output_of(png).take(data, length)) {
        png_error(png, "the output failed");
    }
}

void no_flush(png_structp /*png*/) {}

// libpng's error handler must not return: it keeps the reason and jumps back to
// write_rows, instead of printing it as libpng's own handler would.
[[noreturn]] void keep_error(png_structp png, png_const_charp message) {
    auto& text = output_of(png).message;
    std::strncpy(text.data(), message != nullptr ? message : "unknown error", text.size() - 1);
    png_longjmp(png, 1);
}

void ignore_warning(png_structp /*png*/, png_const_charp /*message*/) {}

// Holds libpng's write and info structures and frees both however encoding ends.
class PngWriteHandle {
  public:
    explicit PngWriteHandle(PngOutput& output)
        : png_(
              png_create_write_struct(PNG_LIBPNG_VER_STRING, &output, keep_error, ignore_warning)) {
        if (png_ != nullptr) {
            info_ = png_create_info_struct(png_);
        }
        if (png_ == nullptr || info_ == nullptr) {
            png_destroy_write_struct(&png_, &info_);
            throw std::bad_alloc();
        }
    }
    ~PngWriteHandle() { png_destroy_write_struct(&png_, &info_); }

    PngWriteHandle(const PngWriteHandle&) = delete;
    PngWriteHandle& operator=(const PngWriteHandle&) = delete;
    PngWriteHandle(PngWriteHandle&&) = delete;
    PngWriteHandle& operator=(PngWriteHandle&&) = delete;

    [[nodiscard]] png_structp png() const { return png_; }
    [[nodiscard]] png_infop info() const { return info_; }

  private:
    png_structp png_ = nullptr;
    png_infop info_ = nullptr;
};

// Kept free of C++ objects with destructors: libpng reports errors by longjmp.
bool write_rows(png_structp png, png_infop info, png_bytepp rows) {
    if (setjmp(png_jmpbuf(png))) {  // NOLINT(cert-err52-cpp): libpng reports errors so
        return false;
    }
    png_set_write_fn(png, nullptr, write_bytes, no_flush);
    png_set_IHDR(png, info, graphics::Framebuffer::WIDTH, graphics::Framebuffer::HEIGHT, 1,
                 PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, 9);
    png_set_rows(png, info, rows);
    png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    return true;
}

}  // namespace

void write_png(const graphics::Framebuffer& screen, const PngSink& sink) {
    // The framebuffer's rows are already 1-bit, most significant bit first, 1 = lit:
    // exactly a 1-bit greyscale PNG row.
    std::vector<png_bytep> rows(graphics::Framebuffer::HEIGHT);
    for (int y = 0; y < graphics::Framebuffer::HEIGHT; ++y) {
        // libpng only reads the rows, though its API takes them as non-const.
        // NOLINTNEXTLINE(cppcoreguidelines-pro-type-const-cast)
        rows[static_cast<std::size_t>(y)] = const_cast<png_bytep>(screen.row(y));
    }
    PngOutput output;
    output.sink = &sink;
    const PngWriteHandle handle(output);
    if (!write_rows(handle.png(), handle.info(), rows.data())) {
        if (output.sink_failure) {
            std::rethrow_exception(output.sink_failure);
        }
        throw PngEncodingError(std::string("PNG encoding failed: ") + output.message.data());
    }
}

std::vector<std::byte> encode_png(const graphics::Framebuffer& screen) {
    std::vector<std::byte> out;
    write_png(screen, [&out](std::span<const std::byte> bytes) {
        out.insert(out.end(), bytes.begin(), bytes.end());
    });
    return out;
}

}  // namespace linetrail::host
