#include "rewrapping_terminal.h"

#include <algorithm>
#include <charconv>

namespace linetrail::testing {
namespace {

// The numbers of a control sequence's parameters; an empty one is 0.
std::vector<int> parameters(std::string_view text) {
    std::vector<int> numbers;
    std::size_t at = 0;
    while (at <= text.size()) {
        const std::size_t end = std::min(text.find(';', at), text.size());
        int n = 0;
        (void)std::from_chars(text.data() + at, text.data() + end, n);
        numbers.push_back(n);
        at = end + 1;
    }
    return numbers;
}

int first_or(const std::vector<int>& numbers, int otherwise) {
    return numbers.empty() || numbers[0] == 0 ? otherwise : numbers[0];
}

}  // namespace

std::u32string row_text(const RewrappingTerminal::Row& row) {
    std::u32string text;
    for (const RewrappingTerminal::Cell& cell : row.cells) {
        text.push_back(cell.symbol);
    }
    text.erase(text.find_last_not_of(U' ') + 1);
    return text;
}

RewrappingTerminal::RewrappingTerminal(int columns, int rows)
    : columns_(columns), rows_(static_cast<std::size_t>(rows)), lines_(rows_) {}

std::uint64_t RewrappingTerminal::fed() const {
    const std::lock_guard lock(mutex_);
    return fed_;
}

std::vector<RewrappingTerminal::Row> RewrappingTerminal::lines() const {
    const std::lock_guard lock(mutex_);
    return lines_;
}

std::size_t RewrappingTerminal::cursor_line() const {
    const std::lock_guard lock(mutex_);
    return screen_top() + cursor_y_;
}

std::string RewrappingTerminal::feed(std::string_view bytes) {
    const std::lock_guard lock(mutex_);
    std::string text = std::move(cut_);
    cut_.clear();
    text.append(bytes);
    std::string replies;
    take(text, replies);
    fed_ += bytes.size();
    return replies;
}

void RewrappingTerminal::take(std::string_view text, std::string& replies) {
    std::size_t at = 0;
    while (at < text.size()) {
        const auto byte = static_cast<unsigned char>(text[at]);
        if (byte == 0x1B) {
            const std::size_t next = escape(text, at, replies);
            if (next == std::string_view::npos) {
                cut_ = text.substr(at);
                return;
            }
            at = next;
        } else if (byte == '\r') {
            move_to(static_cast<int>(cursor_y_), 0);
            ++at;
        } else if (byte == '\n') {
            wrap_pending_ = false;
            line_feed();
            ++at;
        } else if (byte == '\b') {
            move_to(static_cast<int>(cursor_y_), cursor_x_ - 1);
            ++at;
        } else if (byte < 0x20 || byte == 0x7F) {
            ++at;
        } else {
            // A character of one to four bytes of UTF-8.
            const std::size_t length = byte < 0x80 ? 1 : byte < 0xE0 ? 2 : byte < 0xF0 ? 3 : 4;
            if (at + length > text.size()) {
                cut_ = text.substr(at);
                return;
            }
            char32_t symbol = length == 1 ? byte : byte & (0x7FU >> length);
            for (std::size_t i = 1; i < length; ++i) {
                symbol = (symbol << 6U) | (static_cast<unsigned char>(text[at + i]) & 0x3FU);
            }
            print(symbol);
            at += length;
        }
    }
}

std::size_t RewrappingTerminal::escape(std::string_view text, std::size_t at,
                                       std::string& replies) {
    if (at + 1 >= text.size()) {
        return std::string_view::npos;
    }
    const char kind = text[at + 1];
    if (kind == '[') {
        for (std::size_t end = at + 2; end < text.size(); ++end) {
            const auto c = static_cast<unsigned char>(text[end]);
            if (c >= 0x40 && c <= 0x7E) {
                control_sequence(text.substr(at + 2, end - at - 2), static_cast<char>(c), replies);
                return end + 1;
            }
        }
        return std::string_view::npos;
    }
    if (kind == ']' || kind == 'P' || kind == '_' || kind == '^') {
        // A string, to BEL (OSC) or the string terminator.
        for (std::size_t end = at + 2; end < text.size(); ++end) {
            if (kind == ']' && text[end] == '\a') {
                return end + 1;
            }
            if (text[end] == 0x1B && end + 1 < text.size() && text[end + 1] == '\\') {
                return end + 2;
            }
        }
        return std::string_view::npos;
    }
    if (kind == '7') {
        saved_ = {screen_top() + cursor_y_, cursor_x_};
        saved_painted_ = painted_;
    } else if (kind == '8') {
        const auto line = std::min(saved_.line, lines_.size() - 1);
        const auto y = line < screen_top() ? 0 : line - screen_top();
        move_to(static_cast<int>(y), saved_.column);
        painted_ = saved_painted_;
    }
    return at + 2;
}

void RewrappingTerminal::control_sequence(std::string_view body, char final_byte,
                                          std::string& replies) {
    const char prefix =
        !body.empty() && (body[0] == '?' || body[0] == '>' || body[0] == '=') ? body[0] : '\0';
    if (prefix != '\0') {
        body.remove_prefix(1);
    }
    if (body.find_first_not_of("0123456789;:") != std::string_view::npos) {
        return;  // with intermediate bytes: a request this terminal does not answer
    }
    const std::vector<int> n = parameters(body);
    const int y = static_cast<int>(cursor_y_);
    switch (final_byte) {
        case 'A':
            move_to(y - first_or(n, 1), cursor_x_);
            break;
        case 'B':
            move_to(y + first_or(n, 1), cursor_x_);
            break;
        case 'C':
            move_to(y, cursor_x_ + first_or(n, 1));
            break;
        case 'D':
            move_to(y, cursor_x_ - first_or(n, 1));
            break;
        case 'G':
            move_to(y, first_or(n, 1) - 1);
            break;
        case 'H':
            move_to(first_or(n, 1) - 1, n.size() > 1 && n[1] > 0 ? n[1] - 1 : 0);
            break;
        case 'J':
            if (first_or(n, 0) == 0) {
                erase_right(cursor_row(), cursor_x_);
                for (std::size_t row = screen_top() + cursor_y_ + 1; row < lines_.size(); ++row) {
                    erase_right(lines_[row], 0);
                }
            }
            break;
        case 'K':
            if (first_or(n, 0) == 0) {
                erase_right(cursor_row(), cursor_x_);
            }
            break;
        case 'm':
            for (std::size_t i = 0; i < n.size(); ++i) {
                if (n[i] == 0 || n[i] == 49) {
                    painted_ = false;
                } else if ((n[i] >= 40 && n[i] <= 47) || n[i] == 48) {
                    painted_ = true;
                }
                if (n[i] == 38 || n[i] == 48) {
                    i += i + 1 < n.size() && n[i + 1] == 5 ? 2 : 4;  // the colour's numbers
                }
            }
            break;
        case 'h':
        case 'l':
            if (prefix == '?' && std::find(n.begin(), n.end(), 7) != n.end()) {
                autowrap_ = final_byte == 'h';
            }
            break;
        case 'n':
            if (prefix == '\0' && first_or(n, 0) == 6) {
                replies += "\x1b[" + std::to_string(cursor_y_ + 1) + ";" +
                           std::to_string(cursor_x_ + 1) + "R";
            }
            break;
        case 'c':
            if (prefix == '>') {
                replies += "\x1b[>65;7006;1c";
            } else if (prefix == '\0') {
                replies += "\x1b[?65;1;9c";
            }
            break;
        default:
            break;
    }
}

void RewrappingTerminal::move_to(int y, int x) {
    cursor_y_ = static_cast<std::size_t>(std::clamp(y, 0, static_cast<int>(rows_) - 1));
    cursor_x_ = std::clamp(x, 0, columns_ - 1);
    wrap_pending_ = false;
}

void RewrappingTerminal::print(char32_t symbol) {
    if (wrap_pending_) {
        cursor_row().runs_on = true;
        line_feed();
        cursor_x_ = 0;
        wrap_pending_ = false;
    }
    Row& row = cursor_row();
    if (row.cells.size() <= static_cast<std::size_t>(cursor_x_)) {
        row.cells.resize(static_cast<std::size_t>(cursor_x_) + 1);
    }
    row.cells[static_cast<std::size_t>(cursor_x_)] = {symbol, painted_};
    if (cursor_x_ + 1 < columns_) {
        ++cursor_x_;
    } else {
        wrap_pending_ = autowrap_;  // without autowrap the last column is written over
    }
}

void RewrappingTerminal::line_feed() {
    if (cursor_y_ + 1 == rows_) {
        lines_.emplace_back();
    } else {
        ++cursor_y_;
    }
}

void RewrappingTerminal::erase_right(Row& row, int from) const {
    // Erased in the default colours the row ends there; in a background colour it is
    // that colour to the screen's edge.
    row.cells.resize(std::min(row.cells.size(), static_cast<std::size_t>(from)));
    if (painted_) {
        row.cells.resize(static_cast<std::size_t>(columns_), Cell{U' ', true});
    }
    row.runs_on = false;
}

void RewrappingTerminal::resize(int columns, int rows) {
    const std::lock_guard lock(mutex_);
    Position cursor{screen_top() + cursor_y_, cursor_x_};
    if (columns != columns_) {
        // Each line whole (the rows that run on as wide as the old width), then split
        // at the new one; a position goes with its cell.
        std::vector<Row> rewrapped;
        const auto old_width = static_cast<std::size_t>(columns_);
        const auto width = static_cast<std::size_t>(columns);
        Position new_cursor;
        Position new_saved;
        for (std::size_t first = 0; first < lines_.size();) {
            std::vector<Cell> line;
            std::size_t cursor_at = std::string::npos;
            std::size_t saved_at = std::string::npos;
            std::size_t last = first;
            for (;; ++last) {
                if (last == cursor.line) {
                    cursor_at = line.size() + static_cast<std::size_t>(cursor.column);
                }
                if (last == saved_.line) {
                    saved_at = line.size() + static_cast<std::size_t>(saved_.column);
                }
                std::vector<Cell> cells = lines_[last].cells;
                if (lines_[last].runs_on && last + 1 < lines_.size()) {
                    cells.resize(old_width);
                    line.insert(line.end(), cells.begin(), cells.end());
                    continue;
                }
                line.insert(line.end(), cells.begin(), cells.end());
                break;
            }
            const std::size_t pieces = std::max<std::size_t>(1, (line.size() + width - 1) / width);
            const auto place = [&](std::size_t offset) {
                const std::size_t piece = std::min(offset / width, pieces - 1);
                return Position{rewrapped.size() + piece,
                                static_cast<int>(std::min(offset - piece * width, width - 1))};
            };
            if (cursor_at != std::string::npos) {
                new_cursor = place(cursor_at);
            }
            if (saved_at != std::string::npos) {
                new_saved = place(saved_at);
            }
            for (std::size_t piece = 0; piece < pieces; ++piece) {
                Row row;
                const auto from = static_cast<std::ptrdiff_t>(std::min(piece * width, line.size()));
                const auto to =
                    static_cast<std::ptrdiff_t>(std::min((piece + 1) * width, line.size()));
                row.cells.assign(line.begin() + from, line.begin() + to);
                row.runs_on = piece + 1 < pieces;
                rewrapped.push_back(std::move(row));
            }
            first = last + 1;
        }
        lines_ = std::move(rewrapped);
        cursor = new_cursor;
        saved_ = new_saved;
        columns_ = columns;
    }
    // The empty rows below the cursor go first, then the screen is the last rows.
    while (lines_.size() > cursor.line + 1 && lines_.back().cells.empty() &&
           !lines_.back().runs_on) {
        lines_.pop_back();
    }
    rows_ = static_cast<std::size_t>(rows);
    while (lines_.size() < rows_) {
        lines_.emplace_back();
    }
    cursor_y_ = cursor.line < screen_top() ? 0 : cursor.line - screen_top();
    cursor_x_ = std::min(cursor.column, columns_ - 1);
    wrap_pending_ = false;
}

}  // namespace linetrail::testing
