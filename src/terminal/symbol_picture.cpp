#include "terminal/symbol_picture.h"

#include <memory>

#include "terminal/chafa_library.h"

namespace linetrail::terminal {
namespace {

constexpr int TABLE_SIDE = 16;  // the 256 patterns as a 16 x 16 canvas
constexpr int CELL_PIXELS = 8;  // chafa matches symbols on 8 x 8 pixel cells

ChafaSymbolTags tags_of(SymbolSet set) {
    switch (set) {
        case SymbolSet::Blocks:
            return static_cast<ChafaSymbolTags>(CHAFA_SYMBOL_TAG_BLOCK | CHAFA_SYMBOL_TAG_SOLID);
        case SymbolSet::HalfBlocks:
            return static_cast<ChafaSymbolTags>(CHAFA_SYMBOL_TAG_HALF | CHAFA_SYMBOL_TAG_SOLID);
        case SymbolSet::Ascii:
            return CHAFA_SYMBOL_TAG_ASCII;
        case SymbolSet::Braille:
            break;
    }
    return CHAFA_SYMBOL_TAG_BRAILLE;
}

std::string number(int n) {
    return std::to_string(n);
}

}  // namespace

SymbolTable symbol_table(const ChafaLibrary& chafa, SymbolSet set) {
    // The table is one small canvas: chafa's worker threads would only add start-up
    // cost, and they synchronise inside GLib where a thread checker cannot see it.
    chafa->set_n_threads(1);
    const auto unref_map = [&chafa](ChafaSymbolMap* map) { chafa->symbol_map_unref(map); };
    const auto unref_config = [&chafa](ChafaCanvasConfig* c) { chafa->canvas_config_unref(c); };
    const auto unref_canvas = [&chafa](ChafaCanvas* canvas) { chafa->canvas_unref(canvas); };
    const std::unique_ptr<ChafaSymbolMap, decltype(unref_map)> map(chafa->symbol_map_new(),
                                                                   unref_map);
    chafa->symbol_map_add_by_tags(
        map.get(), static_cast<ChafaSymbolTags>(tags_of(set) | CHAFA_SYMBOL_TAG_SPACE));
    const std::unique_ptr<ChafaCanvasConfig, decltype(unref_config)> config(
        chafa->canvas_config_new(), unref_config);
    chafa->canvas_config_set_geometry(config.get(), TABLE_SIDE, TABLE_SIDE);
    chafa->canvas_config_set_canvas_mode(config.get(), CHAFA_CANVAS_MODE_TRUECOLOR);
    chafa->canvas_config_set_pixel_mode(config.get(), CHAFA_PIXEL_MODE_SYMBOLS);
    chafa->canvas_config_set_symbol_map(config.get(), map.get());
    // Foreground only: each cell is matched as lit dots on the background, never as
    // the inverse of another symbol.
    chafa->canvas_config_set_fg_only_enabled(config.get(), TRUE);
    chafa->canvas_config_set_fg_color(config.get(), 0xFFFFFF);
    chafa->canvas_config_set_bg_color(config.get(), 0x000000);
    chafa->canvas_config_set_dither_mode(config.get(), CHAFA_DITHER_MODE_NONE);
    chafa->canvas_config_set_preprocessing_enabled(config.get(), FALSE);
    chafa->canvas_config_set_work_factor(config.get(), 1.0F);
    const std::unique_ptr<ChafaCanvas, decltype(unref_canvas)> canvas(
        chafa->canvas_new(config.get()), unref_canvas);

    // Each dot a solid 4 x 2 pixel block of its cell.
    constexpr int SIDE = TABLE_SIDE * CELL_PIXELS;
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(SIDE) * SIDE * 4, 0);
    for (int y = 0; y < SIDE; ++y) {
        for (int x = 0; x < SIDE; ++x) {
            const int pattern = (y / CELL_PIXELS) * TABLE_SIDE + x / CELL_PIXELS;
            const int dot_x = (x % CELL_PIXELS) / (CELL_PIXELS / DOTS_ACROSS);
            const int dot_y = (y % CELL_PIXELS) / (CELL_PIXELS / DOTS_DOWN);
            const bool lit =
                (pattern &
                 DOT_BITS[static_cast<std::size_t>(dot_y)][static_cast<std::size_t>(dot_x)]) != 0;
            std::uint8_t* pixel =
                &rgba[(static_cast<std::size_t>(y) * SIDE + static_cast<std::size_t>(x)) * 4];
            pixel[0] = pixel[1] = pixel[2] = lit ? 0xFF : 0x00;
            pixel[3] = 0xFF;
        }
    }
    chafa->canvas_draw_all_pixels(canvas.get(), CHAFA_PIXEL_RGBA8_UNASSOCIATED, rgba.data(), SIDE,
                                  SIDE, SIDE * 4);
    SymbolTable table{};
    for (int pattern = 0; pattern < 256; ++pattern) {
        table[static_cast<std::size_t>(pattern)] =
            pattern == 0 ? U' '
                         : chafa->canvas_get_char_at(canvas.get(), pattern % TABLE_SIDE,
                                                     pattern / TABLE_SIDE);
    }
    return table;
}

void cell_patterns(const LitMap& dots, CellGrid grid, std::vector<std::uint8_t>& patterns) {
    patterns.assign(static_cast<std::size_t>(grid.columns) * static_cast<std::size_t>(grid.rows),
                    0);
    for (int y = 0; y < grid.rows * DOTS_DOWN; ++y) {
        const auto& bits = DOT_BITS[static_cast<std::size_t>(y % DOTS_DOWN)];
        std::uint8_t* row = &patterns[static_cast<std::size_t>(y / DOTS_DOWN) *
                                      static_cast<std::size_t>(grid.columns)];
        for (int x = 0; x < grid.columns * DOTS_ACROSS; ++x) {
            if (dots.lit(x, y)) {
                row[x / DOTS_ACROSS] |= bits[static_cast<std::size_t>(x % DOTS_ACROSS)];
            }
        }
    }
}

void append_utf8(std::string& out, char32_t symbol) {
    const auto c = static_cast<std::uint32_t>(symbol);
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

SymbolWriter::SymbolWriter(const SymbolTable& table, std::string colours, int screen_columns)
    : table_(table), colours_(std::move(colours)), screen_columns_(screen_columns) {
    for (std::size_t i = 0; i < encoded_.size(); ++i) {
        append_utf8(encoded_[i], table_[i]);
    }
}

void SymbolWriter::write(const std::vector<std::uint8_t>& patterns, CellGrid grid,
                         std::string& out) {
    const bool everything = shown_.size() != patterns.size();
    if (everything) {
        shown_.assign(patterns.size(), 0);
    }
    bool anchored = false;
    for (int row = 0; row < grid.rows; ++row) {
        const std::size_t first =
            static_cast<std::size_t>(row) * static_cast<std::size_t>(grid.columns);
        int cursor = -1;  // the column the terminal's cursor is at in this row, if known
        for (int column = 0; column < grid.columns; ++column) {
            const std::size_t at = first + static_cast<std::size_t>(column);
            if (!everything && patterns[at] == shown_[at]) {
                continue;
            }
            if (cursor < 0) {
                // The row is reached from the saved cursor, which the colours are saved
                // with: each row starts from there in them.
                if (anchored) {
                    out.append(RESTORE_CURSOR);
                } else {
                    out.append(colours_).append(SAVE_CURSOR);
                    anchored = true;
                }
                out.append("\x1b[").append(number(grid.rows - row)).append("A");
                if (column > 0) {
                    out.append("\x1b[").append(number(column)).append("C");
                }
            } else if (column > cursor) {
                // Over the cells between, rewritten as they are, where that is shorter
                // than a move.
                std::size_t rewrite = 0;
                for (int between = cursor; between < column; ++between) {
                    rewrite += encoded_[patterns[first + static_cast<std::size_t>(between)]].size();
                }
                const std::string forward = "\x1b[" + number(column - cursor) + "C";
                if (rewrite <= forward.size()) {
                    for (int between = cursor; between < column; ++between) {
                        out.append(encoded_[patterns[first + static_cast<std::size_t>(between)]]);
                    }
                } else {
                    out.append(forward);
                }
            }
            out.append(encoded_[patterns[at]]);
            shown_[at] = patterns[at];
            cursor = column + 1;
        }
        // A whole picture also clears whatever was right of it on its rows (a job
        // control message, say), in the terminal's own colours; at the screen's edge
        // there is nothing right of it.
        if (everything && grid.columns < screen_columns_) {
            out.append("\x1b[m\x1b[K");
        }
    }
    if (anchored) {
        out.append(RESTORE_CURSOR);
    }
}

std::string plain_text(const std::vector<std::uint8_t>& patterns, CellGrid grid,
                       const SymbolTable& table) {
    std::string text;
    for (int row = 0; row < grid.rows; ++row) {
        std::string line;
        std::size_t kept = 0;
        for (int column = 0; column < grid.columns; ++column) {
            const char32_t symbol = table[patterns[static_cast<std::size_t>(row) *
                                                       static_cast<std::size_t>(grid.columns) +
                                                   static_cast<std::size_t>(column)]];
            append_utf8(line, symbol);
            if (symbol != U' ') {
                kept = line.size();
            }
        }
        line.resize(kept);
        text.append(line).push_back('\n');
    }
    return text;
}

}  // namespace linetrail::terminal
