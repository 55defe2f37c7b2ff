#include "terminal/kitty_encoder.h"

#include <zlib.h>

#include <new>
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

// The rectangle's pixels as RGB, compressed with zlib, in base64.
std::string compressed_rgb(const LitMap& picture, graphics::Rect rect, monitor::Rgb lit) {
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(rect.width) *
                                  static_cast<std::size_t>(rect.height) * 3);
    std::uint8_t* out = rgb.data();
    for (int y = rect.y; y < rect.y + rect.height; ++y) {
        const std::uint8_t* row = picture.row(y);
        for (int x = rect.x; x < rect.x + rect.width; ++x) {
            const monitor::Rgb colour = row[x] != 0 ? lit : monitor::BLACK;
            *out++ = colour.r;
            *out++ = colour.g;
            *out++ = colour.b;
        }
    }
    // zlib's level 6 with its strategy for filtered data (short matches, long runs):
    // as small as the default here, in less time. (Z_RLE: a half less time, 17 % more
    // bytes; level 1: twice the bytes.)
    z_stream stream{};
    if (deflateInit2(&stream, 6, Z_DEFLATED, 15, 8, Z_FILTERED) != Z_OK) {
        throw std::bad_alloc();
    }
    std::vector<std::uint8_t> packed(deflateBound(&stream, static_cast<uLong>(rgb.size())));
    stream.next_in = rgb.data();
    stream.avail_in = static_cast<uInt>(rgb.size());
    stream.next_out = packed.data();
    stream.avail_out = static_cast<uInt>(packed.size());
    const int result = deflate(&stream, Z_FINISH);
    packed.resize(stream.total_out);
    (void)deflateEnd(&stream);
    if (result != Z_STREAM_END) {
        throw std::bad_alloc();
    }
    return base64(packed);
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
    const std::string keys =
        "a=T,f=24,o=z,i=" + std::to_string(id) + ",p=1,s=" + std::to_string(picture.width) +
        ",v=" + std::to_string(picture.height) + ",c=" + std::to_string(grid.columns) +
        ",r=" + std::to_string(grid.rows) + ",C=1";
    append_kitty_chunks(keys, compressed_rgb(picture, {0, 0, picture.width, picture.height}, lit),
                        out);
}

void append_kitty_rect(const LitMap& picture, graphics::Rect rect, int id, monitor::Rgb lit,
                       std::string& out) {
    const std::string keys = "a=f,r=1,f=24,o=z,i=" + std::to_string(id) +
                             ",x=" + std::to_string(rect.x) + ",y=" + std::to_string(rect.y) +
                             ",s=" + std::to_string(rect.width) +
                             ",v=" + std::to_string(rect.height);
    append_kitty_chunks(keys, compressed_rgb(picture, rect, lit), out);
}

}  // namespace linetrail::terminal
