#include "display/picture_fit.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace linetrail::display {

double picture_aspect(monitor::Aspect aspect) {
    return aspect == monitor::Aspect::Square
               ? static_cast<double>(graphics::Framebuffer::WIDTH) / graphics::Framebuffer::HEIGHT
               : 4.0 / 3.0;
}

CellGrid fit_picture(CellGrid room, double cell_aspect, monitor::Aspect aspect) {
    const double shape = picture_aspect(aspect) / cell_aspect;  // columns per row
    const int rows = std::max(room.rows, 1);
    const int columns = std::max(room.columns, 1);
    const int wide = static_cast<int>(std::lround(shape * rows));
    if (wide <= columns) {
        return {std::max(wide, 1), rows};
    }
    return {columns, std::clamp(static_cast<int>(std::lround(columns / shape)), 1, rows)};
}

namespace {

// [first, last) of the source indices target index i covers, for n targets over
// `size` sources.
std::pair<int, int> box(int i, int n, int size) {
    const int first = i * size / n;
    const int last = std::max(((i + 1) * size + n - 1) / n, first + 1);
    return {first, std::min(last, size)};
}

}  // namespace

void resample_lit(const graphics::Framebuffer& screen, int width, int height, LitMap& map) {
    using graphics::Framebuffer;
    map.width = width;
    map.height = height;
    map.pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
    std::vector<std::pair<int, int>> columns(static_cast<std::size_t>(width));
    for (int x = 0; x < width; ++x) {
        columns[static_cast<std::size_t>(x)] = box(x, width, Framebuffer::WIDTH);
    }
    std::array<std::uint8_t, Framebuffer::PITCH> merged{};
    for (int y = 0; y < height; ++y) {
        // The rows of the box merged into one, then each column range tested on it.
        merged.fill(0);
        const auto [first_row, last_row] = box(y, height, Framebuffer::HEIGHT);
        for (int row = first_row; row < last_row; ++row) {
            const std::uint8_t* bytes = screen.row(row);
            for (std::size_t i = 0; i < merged.size(); ++i) {
                merged[i] = static_cast<std::uint8_t>(merged[i] | bytes[i]);
            }
        }
        auto* out = map.pixels.data() + static_cast<std::ptrdiff_t>(y) * width;
        for (int x = 0; x < width; ++x) {
            const auto [first, last] = columns[static_cast<std::size_t>(x)];
            std::uint8_t lit = 0;
            for (int column = first; column < last && lit == 0; ++column) {
                lit = static_cast<std::uint8_t>(
                    (merged[static_cast<std::size_t>(column / 8)] >> (7 - column % 8)) & 1U);
            }
            out[x] = lit;
        }
    }
}

}  // namespace linetrail::display
