#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace linetrail::testing {

// A model of a terminal that rewraps its lines when its width changes, as VTE does:
// text in cells, a history kept whole above the screen (the screen is its last rows),
// and on a change of width every line, its rows joined where one ran on into the next,
// split again at the new width, the cursor and the saved cursor kept on their cell.
// Grown taller it brings history back into view (first taking back the empty rows
// below the cursor); shrunk, it takes those rows first, then sends lines into the
// history. It draws what a picture of text needs (printable UTF-8, CR, LF, BS, cursor
// moves, erase below and to the end of the line, save and restore, autowrap on and
// off), keeps of the colours only whether a cell's background was set, and answers
// the cursor position report and both device attributes as VTE 0.70 does; the rest
// it takes and ignores. Fed from one thread and resized from another.
class RewrappingTerminal {
  public:
    struct Cell {
        char32_t symbol = U' ';
        bool painted = false;  // written with a background colour set
        friend bool operator==(const Cell&, const Cell&) = default;
    };
    struct Row {
        std::vector<Cell> cells;  // as far as written
        bool runs_on = false;     // the line goes on in the next row (written past the end,
                                  // or split by a rewrap)
    };

    RewrappingTerminal(int columns, int rows);

    // Draws `bytes` (a sequence may be cut anywhere between calls) and returns the
    // terminal's replies.
    std::string feed(std::string_view bytes);
    void resize(int columns, int rows);

    // Bytes fed so far.
    [[nodiscard]] std::uint64_t fed() const;
    // The history and the screen, top first.
    [[nodiscard]] std::vector<Row> lines() const;
    // The cursor's line, an index into lines().
    [[nodiscard]] std::size_t cursor_line() const;

  private:
    struct Position {
        std::size_t line = 0;  // into lines_
        int column = 0;
    };
    void take(std::string_view text, std::string& replies);
    // Handles the sequence at `at`; returns where the next starts, or npos when it is
    // cut short.
    std::size_t escape(std::string_view text, std::size_t at, std::string& replies);
    void control_sequence(std::string_view body, char final_byte, std::string& replies);
    void print(char32_t symbol);
    void line_feed();
    void erase_right(Row& row, int from) const;
    [[nodiscard]] std::size_t screen_top() const { return lines_.size() - rows_; }
    [[nodiscard]] Row& cursor_row() { return lines_[screen_top() + cursor_y_]; }
    void move_to(int y, int x);

    mutable std::mutex mutex_;
    int columns_;
    std::size_t rows_;
    std::vector<Row> lines_;
    std::size_t cursor_y_ = 0;  // on the screen
    int cursor_x_ = 0;
    bool wrap_pending_ = false;
    bool autowrap_ = true;
    bool painted_ = false;
    Position saved_;
    bool saved_painted_ = false;
    std::string cut_;  // the start of a sequence or character the next bytes complete
    std::uint64_t fed_ = 0;
};

// The text of a row, blanks at its end left off.
[[nodiscard]] std::u32string row_text(const RewrappingTerminal::Row& row);

}  // namespace linetrail::testing
