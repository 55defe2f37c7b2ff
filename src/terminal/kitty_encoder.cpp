#include "terminal/kitty_encoder.h"

#include <png.h>

#include <array>
#include <csetjmp>
#include <cstdint>
#include <new>
#include <string>
#include <string_view>
#include <vector>

namespace linetrail::terminal {
namespace {

constexpr std::size_t KITTY_CHUNK = 4096;  // base64 bytes in one escape sequence

std::string base64(const std::vector<std::uint8_t>& bytes) {
    static constexpr std::string_view DIGITS =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        const unsigned v =
            (unsigned{bytes[i]} << 16U) | (unsigned{bytes[i + 1]} << 8U) | bytes[i + 2];
        out.push_back(DIGITS[(v >> 18U) & 63U]);
        out.push_back(DIGITS[(v >> 12U) & 63U]);
        out.push_back(DIGITS[(v >> 6U) & 63U]);
        out.push_back(DIGITS[v & 63U]);
    }
    if (i < bytes.size()) {
        const unsigned v = (unsigned{bytes[i]} << 16U) |
                           (i + 1 < bytes.size() ? unsigned{bytes[i + 1]} << 8U : 0U);
        out.push_back(DIGITS[(v >> 18U) & 63U]);
        out.push_back(DIGITS[(v >> 12U) & 63U]);
        out.push_back(i + 1 < bytes.size() ? DIGITS[(v >> 6U) & 63U] : '=');
        out.push_back('=');
    }
    return out;
}

// One row of lit-map pixels (bytes of 0 or 1) as a 1-bit PNG row, leftmost pixel in
// the most significant bit: eight pixels at a time, as one word with the leftmost in
// its lowest byte, each multiplied up to its own bit of the top byte (the 64 products
// land on distinct bits, so nothing carries into it).
void pack_row(const std::uint8_t* pixels, int width, std::uint8_t* out) {
    int x = 0;
    for (; x + 8 <= width; x += 8) {
        std::uint64_t eight = 0;
        for (unsigned i = 0; i < 8; ++i) {
            eight |= std::uint64_t{pixels[x + static_cast<int>(i)]} << (8U * i);
        }
        *out++ = static_cast<std::uint8_t>((eight * 0x8040201008040201ULL) >> 56U);
    }
    if (x < width) {
        unsigned last = 0;
        for (int bit = 0; bit < 8; ++bit, ++x) {
            last = (last << 1U) | (x < width ? unsigned{pixels[x]} : 0U);
        }
        *out = static_cast<std::uint8_t>(last);
    }
}

// The PNG's bytes go to a vector. libpng reports a failure by longjmp, which must never
// leave a C++ object with a destructor behind: the callback keeps its C++ work in a
// call that has returned before it jumps.
bool append(std::vector<std::uint8_t>& bytes, png_const_bytep data, png_size_t length) noexcept {
    try {
        bytes.insert(bytes.end(), data, data + length);
        return true;
    } catch (...) {
        return false;
    }
}

// NOLINTNEXTLINE(readability-non-const-parameter): libpng's callback signature
void write_bytes(png_structp png, png_bytep data, png_size_t length) {
    if (!append(*static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png)), data, length)) {
        png_error(png, "out of memory");
    }
}

void no_flush(png_structp /*png*/) {}

[[noreturn]] void jump_back(png_structp png, png_const_charp /*message*/) {
    png_longjmp(png, 1);
}

void ignore_warning(png_structp /*png*/, png_const_charp /*message*/) {}

// Kept free of C++ objects with destructors: libpng reports errors by longjmp.
bool write_png(png_structp png, png_infop info, graphics::Size size, const png_color* palette,
               png_bytepp rows, std::vector<std::uint8_t>* output) {
    if (setjmp(png_jmpbuf(png))) {  // NOLINT(cert-err52-cpp): libpng reports errors so
        return false;
    }
    png_set_write_fn(png, output, write_bytes, no_flush);
    png_set_IHDR(png, info, static_cast<png_uint_32>(size.width),
                 static_cast<png_uint_32>(size.height), 1,
                 palette != nullptr ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_GRAY,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (palette != nullptr) {
        png_set_PLTE(png, info, palette, 2);
    }
    // Unfiltered rows, zlib's default level and strategy: measured the smallest and
    // among the fastest here (a row repeated below, as an enlarged picture's are, is a
    // match of one row's length; the other filters, a lower level or run-length
    // matching only cost bytes for little time).
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_set_compression_level(png, 6);
    png_set_rows(png, info, rows);
    png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    return true;
}

// The rectangle's pixels as a 1-bit PNG in base64: black and white greyscale when
// `lit` is white, which needs no palette, else a palette of black and `lit`.
std::string png_base64(const LitMap& picture, graphics::Rect rect, monitor::Rgb lit) {
    const auto row_bytes = (static_cast<std::size_t>(rect.width) + 7) / 8;
    std::vector<std::uint8_t> packed(row_bytes * static_cast<std::size_t>(rect.height));
    std::vector<png_bytep> rows(static_cast<std::size_t>(rect.height));
    for (int y = 0; y < rect.height; ++y) {
        std::uint8_t* row = packed.data() + row_bytes * static_cast<std::size_t>(y);
        pack_row(picture.row(rect.y + y) + rect.x, rect.width, row);
        rows[static_cast<std::size_t>(y)] = row;
    }
    const std::array<png_color, 2> palette{png_color{0, 0, 0}, png_color{lit.r, lit.g, lit.b}};
    const bool white = lit == monitor::Rgb{0xFF, 0xFF, 0xFF};
    std::vector<std::uint8_t> png_bytes;
    png_bytes.reserve(packed.size() / 4 + 128);
    png_structp png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, jump_back, ignore_warning);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    const bool written =
        info != nullptr && write_png(png, info, rect.size(), white ? nullptr : palette.data(),
                                     rows.data(), &png_bytes);
    png_destroy_write_struct(&png, &info);
    if (!written) {
        throw std::bad_alloc();  // nothing but memory can fail: the sizes are valid
    }
    return base64(png_bytes);
}

// The command with `keys`, its data split over as many escape sequences as it takes.
void append_kitty_chunks(const std::string& keys, const std::string& data, std::string& out) {
    for (std::size_t at = 0; at < data.size() || at == 0; at += KITTY_CHUNK) {
        const bool more = at + KITTY_CHUNK < data.size();
        out.append("\x1b_G");
        if (at == 0) {
            out.append(keys).push_back(',');
        }
        out.append(more ? "m=1,q=2;" : "m=0,q=2;");
        out.append(data, at, KITTY_CHUNK);
        out.append("\x1b\\");
        if (!more) {
            break;
        }
    }
}

}  // namespace

void append_kitty_image(const LitMap& picture, CellGrid grid, int id, monitor::Rgb lit,
                        std::string& out) {
    const std::string keys = "a=T,f=100,i=" + std::to_string(id) +
                             ",p=1,c=" + std::to_string(grid.columns) +
                             ",r=" + std::to_string(grid.rows) + ",C=1";
    append_kitty_chunks(keys, png_base64(picture, {0, 0, picture.width, picture.height}, lit), out);
}

void append_kitty_rect(const LitMap& picture, graphics::Rect rect, int id, monitor::Rgb lit,
                       std::string& out) {
    const std::string keys = "a=f,r=1,f=100,i=" + std::to_string(id) +
                             ",x=" + std::to_string(rect.x) + ",y=" + std::to_string(rect.y);
    append_kitty_chunks(keys, png_base64(picture, rect, lit), out);
}

}  // namespace linetrail::terminal
