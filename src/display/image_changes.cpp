/*
 * Finds which parts of a two-colour picture changed and encodes pictures, or parts of them, as
 * terminal escape sequences. changed_bands compares two pictures one cell row at a time and
 * returns rectangles in the shape asked for. Such a rectangle can go to append_sixels, which
 * writes palette-based strips six pixels high, or to append_kitty_rect, which sends compressed RGB
 * through the same chunking as a whole kitty image. The encoders append to the caller's string and
 * keep no state between calls, so the caller holds the earlier picture and the image id.
 */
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
// A multiple of four, so every chunk but the last ends on a whole base64 group, as the kitty
// protocol requires.
constexpr std::size_t KITTY_CHUNK = 4096;  // base64 bytes in one escape sequence

const std::uint8_t* row_of(const LitMap& map, int y) {
    return map.pixels.data() + static_cast<std::ptrdiff_t>(y) * map.width;
}

// The [first, last] changed columns of one cell row, if any changed.
std::optional<std::pair<int, int>> changed_columns(const LitMap& before, const LitMap& now,
                                                   int first_row, int rows) {
    // These starting values lie outside the row, so the first difference replaces both, and a last
    // still at -1 means that nothing changed.
    int first = now.width;
    int last = -1;
    // The bottom cell row may be cut short by the picture's edge, hence the limit on y.
    for (int y = first_row; y < std::min(first_row + rows, now.height); ++y) {
        const std::uint8_t* a = row_of(before, y);
        const std::uint8_t* b = row_of(now, y);
        if (std::memcmp(a, b, static_cast<std::size_t>(now.width)) == 0) {
            continue;
        }
        // memcmp has found a difference in this row, so this scan and the one from the right both
        // stop inside it without a bounds check.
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

// The runs of whole cells of `area` (cell rows, changed pixels from `area.x` to its
// right edge) whose pixels changed, as bands; runs a cell apart are joined, as a
// band's own start costs more than a cell.
void append_changed_cells(const LitMap& before, const LitMap& now, PixelSize cell, PixelRect area,
                          std::vector<PixelRect>& bands) {
    // Pixels are mapped to the cells that hold them: with cells 10 wide, an area from x = 25 and
    // 20 wide covers cells 2 to 4. The flags below are indexed from first_cell.
    const int first_cell = area.x / cell.width;
    const int last_cell = (area.x + area.width - 1) / cell.width;
    std::vector<std::uint8_t> changed(static_cast<std::size_t>(last_cell - first_cell + 1), 0);
    for (int y = area.y; y < area.y + area.height; ++y) {
        const std::uint8_t* a = row_of(before, y);
        const std::uint8_t* b = row_of(now, y);
        for (int x = area.x; x < area.x + area.width; ++x) {
            if (a[x] != b[x]) {
                changed[static_cast<std::size_t>(x / cell.width - first_cell)] = 1;
            }
        }
    }
    constexpr int JOINED_GAP = 1;
    // A run grows past one unchanged cell but not two. Flags 1 0 1 0 0 1 give one run over cells 0
    // to 2 and another over cell 5.
    for (int c = 0; c < static_cast<int>(changed.size());) {
        if (changed[static_cast<std::size_t>(c)] == 0) {
            ++c;
            continue;
        }
        int end = c + 1;  // one past the run's last changed cell
        for (int next = end; next < static_cast<int>(changed.size()) && next - end <= JOINED_GAP;
             ++next) {
            if (changed[static_cast<std::size_t>(next)] != 0) {
                end = next + 1;
            }
        }
        const int left = (first_cell + c) * cell.width;
        // The last cell can reach beyond the picture when its width is not a multiple of the
        // cell's, so the right edge is clipped.
        const int right = std::min((first_cell + end) * cell.width, now.width);
        bands.push_back(PixelRect{left, area.y, right - left, area.height});
        c = end;
    }
}

void append_number(std::string& out, int n) {
    out.append(std::to_string(n));
}

void append_run(std::string& out, char sixel, int count) {
    // A repeat is '!', the count and the character, at least three bytes, so it saves space only
    // from four on.
    if (count >= 4) {
        out.push_back('!');
        append_number(out, count);
        out.push_back(sixel);
    } else {
        out.append(static_cast<std::size_t>(count), sixel);
    }
}

int percent(std::uint8_t channel) {
    // Sixel colours run from 0 to 100. Adding 127 rounds to the nearest: 170 gives 17127 / 255 =
    // 67, and 255 gives 100.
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
    // One byte left over gives two digits and "==", two bytes give three digits and "=". The
    // missing low bits are zero.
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
    // compressBound is the largest size the output can take, so the buffer is big enough.
    // compress2 then sets size to the bytes really written, and the vector is cut to that.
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
    // Only the first sequence carries the keys, and m=1 says that more data follows. 10000 bytes
    // go out as 4096, 4096 and 1808. The test for at == 0 sends one sequence even when the data is
    // empty.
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
                                     BandShape shape) {
    // The row comparisons use one width and height for both pictures, so they would read the wrong
    // pixels, or past the end, if the sizes differed.
    if (before.width != now.width || before.height != now.height) {
        return {PixelRect{0, 0, now.width, now.height}};
    }
    // Rounded up so that a partial row counts: a height of 100 with cells 16 high gives 7 rows,
    // the last with 4 pixels.
    const int rows = (now.height + cell.height - 1) / cell.height;
    std::vector<std::optional<std::pair<int, int>>> changed(static_cast<std::size_t>(rows));
    for (int row = 0; row < rows; ++row) {
        changed[static_cast<std::size_t>(row)] =
            changed_columns(before, now, row * cell.height, cell.height);
    }
    std::vector<PixelRect> bands;
    for (int row = 0; row < rows;) {
        if (!changed[static_cast<std::size_t>(row)]) {
            ++row;
            continue;
        }
        int first = now.width;
        int last = 0;
        const int top = row * cell.height;
        int bottom = top;
        // A band takes the changed rows that follow it; whole cells take as many more
        // rows as make its height whole sixels, as far as the picture goes.
        while (row < rows) {
            const auto& columns = changed[static_cast<std::size_t>(row)];
            // With cells 16 high, one changed row is followed by two more even if they are
            // unchanged, since 16 and 32 are not multiples of 6 but 48 is. The first pass always
            // finds a changed row, so first and last are set.
            const bool sixel_whole = (bottom - top) % SIXEL_ROWS == 0;
            if (!columns && (shape != BandShape::WholeCells || sixel_whole)) {
                break;
            }
            if (columns) {
                first = std::min(first, columns->first);
                last = std::max(last, columns->second);
            }
            bottom = std::min(bottom + cell.height, now.height);
            ++row;
            if (shape == BandShape::Rows) {
                break;
            }
        }
        // The columns are split only once the band's full height is known, so a cell counts as
        // changed if any row of the band changed in it.
        if (shape == BandShape::WholeCells) {
            append_changed_cells(before, now, cell,
                                 PixelRect{first, top, last + 1 - first, bottom - top}, bands);
            continue;
        }
        // Joined rows start at a cell's left edge: a first change at x = 25 with cells 10 wide
        // starts the band at 20.
        const int left = shape == BandShape::JoinedRows ? first / cell.width * cell.width : first;
        bands.push_back(PixelRect{left, top, last + 1 - left, bottom - top});
    }
    return bands;
}

// Each strip of up to six rows is written once per colour, the second pass laid over the first.
// Pixels must be 0 or 1, as the value is compared with the palette index.
void append_sixels(const LitMap& picture, const LitMap* before, PixelRect rect, monitor::Rgb lit,
                   std::string& out) {
    // P2 = 1: pixels given no colour are left as they are. Square pixels.
    out.append("\x1bP0;1;0q\"1;1;");
    append_number(out, rect.width);
    out.push_back(';');
    append_number(out, rect.height);
    // Colour 0 is black and colour 1 is the lit colour, both given as RGB percentages.
    out.append("#0;2;0;0;0#1;2;");
    append_number(out, percent(lit.r));
    out.push_back(';');
    append_number(out, percent(lit.g));
    out.push_back(';');
    append_number(out, percent(lit.b));
    std::vector<std::uint8_t> bits(static_cast<std::size_t>(rect.width));
    for (int top = rect.y; top < rect.y + rect.height; top += SIXEL_ROWS) {
        // The move to the next strip is sent even if the strip above painted nothing; without it,
        // later strips would land too high.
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
                        // The top row is the lowest bit, so a column painted in rows 0 and 2 has
                        // the value 5 and is sent as '?' + 5, which is 'D'.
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
            // At least one bit is set here, so end stays above zero. Blank columns before it must
            // be kept, as they move the position to the right.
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
            // Returns to the left edge of the same strip, ready for the other colour.
            out.push_back('$');
        }
    }
    out.append("\x1b\\");
}

// s and v give the size in pixels, c and r the cells it is scaled to. The fixed placement p=1
// makes a repeat replace the picture, and C=1 leaves the cursor where it was.
void append_kitty_image(const LitMap& picture, CellGrid grid, int id, monitor::Rgb lit,
                        std::string& out) {
    const std::string keys =
        "a=T,f=24,o=z,i=" + std::to_string(id) + ",p=1,s=" + std::to_string(picture.width) +
        ",v=" + std::to_string(picture.height) + ",c=" + std::to_string(grid.columns) +
        ",r=" + std::to_string(grid.rows) + ",C=1";
    append_kitty_chunks(keys, compressed_rgb(picture, {0, 0, picture.width, picture.height}, lit),
                        out);
}

// a=f with r=1 edits the image's first frame, so the image must have been sent under this id
// before. x and y are pixels within the image, not cells.
void append_kitty_rect(const LitMap& picture, PixelRect rect, int id, monitor::Rgb lit,
                       std::string& out) {
    const std::string keys = "a=f,r=1,f=24,o=z,i=" + std::to_string(id) +
                             ",x=" + std::to_string(rect.x) + ",y=" + std::to_string(rect.y) +
                             ",s=" + std::to_string(rect.width) +
                             ",v=" + std::to_string(rect.height);
    append_kitty_chunks(keys, compressed_rgb(picture, rect, lit), out);
}

}  // namespace linetrail::display
