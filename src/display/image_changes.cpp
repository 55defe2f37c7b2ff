#include "display/image_changes.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <stdexcept>

namespace linetrail::display {
namespace {

constexpr int SIXEL_ROWS = 6;
constexpr std::size_t KITTY_CHUNK = 4096;  // base64 bytes in one escape sequence

const std::uint8_t* row_of(const LitMap& map, int y) {
    return map.pixels.data() + static_cast<std::ptrdiff_t>(y) * map.width;
}

// The [first, last] changed columns of one cell row, if any changed.
std::optional<std::pair<int, int>> changed_columns(const LitMap& before, const LitMap& now,
                                                   int first_row, int rows) {
    int first = now.width;
    int last = -1;
    for (int y = first_row; y < std::min(first_row + rows, now.height); ++y) {
        const std::uint8_t* a = row_of(before, y);
        const std::uint8_t* b = row_of(now, y);
        if (std::memcmp(a, b, static_cast<std::size_t>(now.width)) == 0) {
            continue;
        }
        int x = 0;
        while (a[x] == b[x]) {
            ++x;
        }
        first = std::min(first, x);
        int z = now.width - 1;
        while (a[z] == b[z]) {
            --z;
        }
        last = std::max(last, z);
    }
    if (last < 0) {
        return std::nullopt;
    }
    return std::pair{first, last};
}

void append_number(std::string& out, int n) {
    out.append(std::to_string(n));
}

void append_run(std::string& out, char sixel, int count) {
    if (count >= 4) {
        out.push_back('!');
        append_number(out, count);
        out.push_back(sixel);
    } else {
        out.append(static_cast<std::size_t>(count), sixel);
    }
}

int percent(std::uint8_t channel) {
    return (channel * 100 + 127) / 255;
}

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
std::string compressed_rgb(const LitMap& picture, PixelRect rect, monitor::Rgb lit) {
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(rect.width) *
                                  static_cast<std::size_t>(rect.height) * 3);
    std::uint8_t* out = rgb.data();
    for (int y = rect.y; y < rect.y + rect.height; ++y) {
        const std::uint8_t* row = row_of(picture, y);
        for (int x = rect.x; x < rect.x + rect.width; ++x) {
            const monitor::Rgb colour = row[x] != 0 ? lit : monitor::BLACK;
            *out++ = colour.r;
            *out++ = colour.g;
            *out++ = colour.b;
        }
    }
    uLongf size = compressBound(static_cast<uLong>(rgb.size()));
    std::vector<std::uint8_t> packed(size);
    if (compress2(packed.data(), &size, rgb.data(), static_cast<uLong>(rgb.size()), 6) != Z_OK) {
        throw std::bad_alloc();
    }
    packed.resize(size);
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

std::vector<PixelRect> changed_bands(const LitMap& before, const LitMap& now, PixelSize cell,
                                     bool join_rows) {
    if (before.width != now.width || before.height != now.height) {
        return {PixelRect{0, 0, now.width, now.height}};
    }
    std::vector<PixelRect> bands;
    bool joining = false;
    for (int top = 0; top < now.height; top += cell.height) {
        const auto columns = changed_columns(before, now, top, cell.height);
        if (!columns) {
            joining = false;
            continue;
        }
        const int left = columns->first / cell.width * cell.width;
        const int right = columns->second + 1;
        const int height = std::min(cell.height, now.height - top);
        if (joining && join_rows) {
            PixelRect& band = bands.back();
            const int band_right = std::max(band.x + band.width, right);
            band.x = std::min(band.x, left);
            band.width = band_right - band.x;
            band.height += height;
        } else {
            bands.push_back(PixelRect{left, top, right - left, height});
            joining = true;
        }
    }
    return bands;
}

void append_sixels(const LitMap& picture, const LitMap* before, PixelRect rect, monitor::Rgb lit,
                   std::string& out) {
    // P2 = 1: pixels given no colour keep theirs. Square pixels, the exact size.
    out.append("\x1bP0;1;0q\"1;1;");
    append_number(out, rect.width);
    out.push_back(';');
    append_number(out, rect.height);
    out.append("#0;2;0;0;0#1;2;");
    append_number(out, percent(lit.r));
    out.push_back(';');
    append_number(out, percent(lit.g));
    out.push_back(';');
    append_number(out, percent(lit.b));
    std::vector<std::uint8_t> bits(static_cast<std::size_t>(rect.width));
    for (int top = rect.y; top < rect.y + rect.height; top += SIXEL_ROWS) {
        if (top > rect.y) {
            out.push_back('-');
        }
        const int rows = std::min(SIXEL_ROWS, rect.y + rect.height - top);
        for (int colour = 0; colour < 2; ++colour) {
            std::fill(bits.begin(), bits.end(), 0);
            bool any = false;
            for (int k = 0; k < rows; ++k) {
                const std::uint8_t* now_row = row_of(picture, top + k);
                const std::uint8_t* old_row =
                    before != nullptr ? row_of(*before, top + k) : nullptr;
                for (int x = 0; x < rect.width; ++x) {
                    const std::uint8_t value = now_row[rect.x + x];
                    const bool paint = old_row == nullptr || old_row[rect.x + x] != value;
                    if (paint && value == colour) {
                        bits[static_cast<std::size_t>(x)] |= static_cast<std::uint8_t>(1U << k);
                        any = true;
                    }
                }
            }
            if (!any) {
                continue;
            }
            out.push_back('#');
            out.push_back(static_cast<char>('0' + colour));
            // Runs of one sixel; a blank run at the end is left off.
            std::size_t end = bits.size();
            while (end > 0 && bits[end - 1] == 0) {
                --end;
            }
            for (std::size_t x = 0; x < end;) {
                std::size_t run = 1;
                while (x + run < end && bits[x + run] == bits[x]) {
                    ++run;
                }
                append_run(out, static_cast<char>('?' + bits[x]), static_cast<int>(run));
                x += run;
            }
            out.push_back('$');
        }
    }
    out.append("\x1b\\");
}

void append_kitty_image(const LitMap& picture, CellGrid grid, int id, monitor::Rgb lit,
                        std::string& out) {
    const std::string keys =
        "a=T,f=24,o=z,i=" + std::to_string(id) + ",p=1,s=" + std::to_string(picture.width) +
        ",v=" + std::to_string(picture.height) + ",c=" + std::to_string(grid.columns) +
        ",r=" + std::to_string(grid.rows) + ",C=1";
    append_kitty_chunks(keys, compressed_rgb(picture, {0, 0, picture.width, picture.height}, lit),
                        out);
}

void append_kitty_rect(const LitMap& picture, PixelRect rect, int id, monitor::Rgb lit,
                       std::string& out) {
    const std::string keys = "a=f,r=1,f=24,o=z,i=" + std::to_string(id) +
                             ",x=" + std::to_string(rect.x) + ",y=" + std::to_string(rect.y) +
                             ",s=" + std::to_string(rect.width) +
                             ",v=" + std::to_string(rect.height);
    append_kitty_chunks(keys, compressed_rgb(picture, rect, lit), out);
}

}  // namespace linetrail::display
