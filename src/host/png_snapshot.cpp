#include "host/png_snapshot.h"

#include <png.h>

#include <csetjmp>
#include <stdexcept>

namespace linetrail::host {
namespace {

// NOLINTNEXTLINE(readability-non-const-parameter): libpng's callback signature
void append_bytes(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<std::vector<std::byte>*>(png_get_io_ptr(png));
    const auto* first = reinterpret_cast<const std::byte*>(data);
    out->insert(out->end(), first, first + length);
}

void no_flush(png_structp /*png*/) {}

// Holds libpng's write and info structures and frees both however encoding ends.
class PngWriteHandle {
  public:
    PngWriteHandle()
        : png_(png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr)) {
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
bool write_rows(png_structp png, png_infop info, std::vector<std::byte>* out, png_bytepp rows) {
    if (setjmp(png_jmpbuf(png))) {  // NOLINT(cert-err52-cpp): libpng reports errors so
        return false;
    }
    png_set_write_fn(png, out, append_bytes, no_flush);
    png_set_IHDR(png, info, graphics::Framebuffer::WIDTH, graphics::Framebuffer::HEIGHT, 1,
                 PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, 9);
    png_set_rows(png, info, rows);
    png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    return true;
}

}  // namespace

std::vector<std::byte> encode_png(const graphics::Framebuffer& screen) {
    // The framebuffer's rows are already 1-bit, most significant bit first, 1 = lit:
    // exactly a 1-bit greyscale PNG row.
    std::vector<png_bytep> rows(graphics::Framebuffer::HEIGHT);
    for (int y = 0; y < graphics::Framebuffer::HEIGHT; ++y) {
        // libpng only reads the rows, though its API takes them as non-const.
        rows[static_cast<std::size_t>(y)] = const_cast<png_bytep>(screen.row(y));  // NOLINT
    }
    std::vector<std::byte> out;
    const PngWriteHandle handle;
    if (!write_rows(handle.png(), handle.info(), &out, rows.data())) {
        throw std::runtime_error("PNG encoding failed");
    }
    return out;
}

}  // namespace linetrail::host
