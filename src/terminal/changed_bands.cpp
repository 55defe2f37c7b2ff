#include "terminal/changed_bands.h"

#include <algorithm>
#include <cstring>
#include <optional>

namespace linetrail::terminal {
namespace {

// The [first, last] changed columns of rows [first_row, first_row + rows) between
// columns [left, right), if any changed.
std::optional<std::pair<int, int>> changed_columns(const LitMap& before, const LitMap& now,
                                                   int first_row, int rows, int left, int right) {
    int first = right;
    int last = -1;
    for (int y = std::max(first_row, 0); y < std::min(first_row + rows, now.height); ++y) {
        const std::uint8_t* a = before.row(y);
        const std::uint8_t* b = now.row(y);
        if (std::memcmp(a + left, b + left, static_cast<std::size_t>(right - left)) == 0) {
            continue;
        }
        int x = left;
        while (a[x] == b[x]) {
            ++x;
        }
        first = std::min(first, x);
        int z = right - 1;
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
void append_changed_cells(const LitMap& before, const LitMap& now, graphics::Size cell,
                          graphics::Rect area, std::vector<graphics::Rect>& bands) {
    const int first_cell = area.x / cell.width;
    const int last_cell = (area.x + area.width - 1) / cell.width;
    std::vector<std::uint8_t> changed(static_cast<std::size_t>(last_cell - first_cell + 1), 0);
    for (int y = area.y; y < area.y + area.height; ++y) {
        const std::uint8_t* a = before.row(y);
        const std::uint8_t* b = now.row(y);
        for (int x = area.x; x < area.x + area.width; ++x) {
            if (a[x] != b[x]) {
                changed[static_cast<std::size_t>(x / cell.width - first_cell)] = 1;
            }
        }
    }
    constexpr int JOINED_GAP = 1;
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
        const int right = std::min((first_cell + end) * cell.width, now.width);
        bands.push_back(graphics::Rect{left, area.y, right - left, area.height});
        c = end;
    }
}

}  // namespace

std::optional<graphics::Rect> changed_part(const LitMap& before, const LitMap& now,
                                           graphics::Rect area) {
    area = graphics::intersected(area, {0, 0, now.width, now.height});
    if (area.empty()) {
        return std::nullopt;
    }
    const auto differs = [&](int y) {
        return std::memcmp(before.row(y) + area.x, now.row(y) + area.x,
                           static_cast<std::size_t>(area.width)) != 0;
    };
    int top = area.y;
    while (top < area.bottom() && !differs(top)) {
        ++top;
    }
    if (top == area.bottom()) {
        return std::nullopt;
    }
    int bottom = area.bottom();
    while (!differs(bottom - 1)) {
        --bottom;
    }
    const auto columns = changed_columns(before, now, top, bottom - top, area.x, area.right());
    return graphics::Rect{columns->first, top, columns->second + 1 - columns->first, bottom - top};
}

std::vector<graphics::Rect> changed_bands(const LitMap& before, const LitMap& now,
                                          graphics::Size cell, BandShape shape,
                                          graphics::Rect within) {
    if (before.width != now.width || before.height != now.height) {
        return {graphics::Rect{0, 0, now.width, now.height}};
    }
    within = graphics::intersected(within, {0, 0, now.width, now.height});
    const int rows = (now.height + cell.height - 1) / cell.height;
    std::vector<std::optional<std::pair<int, int>>> changed(static_cast<std::size_t>(rows));
    if (!within.empty()) {
        for (int row = within.y / cell.height; row <= (within.bottom() - 1) / cell.height; ++row) {
            changed[static_cast<std::size_t>(row)] = changed_columns(
                before, now, row * cell.height, cell.height, within.x, within.right());
        }
    }
    std::vector<graphics::Rect> bands;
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
        }
        if (shape == BandShape::WholeCells) {
            // A band cut short by the picture's bottom (which is whole sixels from the
            // top) starts as many cell rows higher as make it whole sixels too: a
            // terminal that draws a sixel's six rows whole would draw it past the
            // picture. The rows it takes again are drawn as they are.
            int start = top;
            while ((bottom - start) % SIXEL_ROWS != 0 && start > 0) {
                start -= cell.height;
            }
            append_changed_cells(before, now, cell,
                                 graphics::Rect{first, start, last + 1 - first, bottom - start},
                                 bands);
            continue;
        }
        const int left = shape == BandShape::JoinedRows ? first / cell.width * cell.width : first;
        bands.push_back(graphics::Rect{left, top, last + 1 - left, bottom - top});
    }
    return bands;
}

}  // namespace linetrail::terminal
