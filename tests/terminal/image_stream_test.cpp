// The images a whole run sends, applied in order by a small model of a terminal's
// image layer (cursor moves, sixel images, kitty images and their edits, the rows text
// is written on), end as the final screen: every band and rectangle lands where it
// belongs, also when the terminal moves its lines under frames already written for the
// lines as they were (a resize the display has not seen yet).
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <csignal>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "animation/demo_entry.h"
#include "demo_run.h"
#include "display/pacer.h"
#include "kitty_commands.h"
#include "machine/machine.h"
#include "png_image.h"
#include "pseudo_terminal.h"
#include "simulated_clock.h"
#include "terminal/terminal_display.h"

namespace linetrail::terminal {

using display::Pacer;
namespace {

constexpr graphics::Size CELL{10, 20};

// How the model draws a sixel image.
enum class SixelBands : std::uint8_t {
    AsSent,  // only the pixels given a colour (XTerm)
    Whole,   // the image's whole rectangle, its height rounded up to whole sixels, with
             // colour 0 where no colour is given (Konsole)
};

// One pixel a byte: 0 unpainted, 1 black, 2 lit, 3 a cell of the shell's text. The
// cursor moves as a terminal's does (clamped to the screen, a line feed on the last row
// scrolls); the display's text is not drawn, but the rows it is written on are noted,
// as are the rows images paint. An erase below the cursor blanks those rows, and a new
// kitty image of an image's number takes the old one's place away, as in kitty.
class ImageLayer {
  public:
    ImageLayer(int width, int height, SixelBands bands = SixelBands::AsSent)
        : width_(width), pixels_(static_cast<std::size_t>(width * height), 0), bands_(bands) {}

    void feed(const std::string& out) {
        for (std::size_t i = 0; i < out.size();) {
            if (out.compare(i, 2, "\x1b[") == 0) {
                i = csi(out, i + 2);
            } else if (out.compare(i, 2, "\0337") == 0) {
                saved_ = {row_, column_};
                i += 2;
            } else if (out.compare(i, 2, "\0338") == 0) {
                row_ = saved_.first;
                column_ = saved_.second;
                i += 2;
            } else if (out[i] == '\r') {
                column_ = 0;
                ++i;
            } else if (out[i] == '\n') {
                if (row_ == rows() - 1) {
                    move_lines(-1);
                    row_ = rows() - 1;
                } else {
                    ++row_;
                }
                ++i;
            } else if (out.compare(i, 2, "\x1bP") == 0) {
                const std::size_t end = out.find("\x1b\\", i);
                if (end == std::string::npos) {
                    ADD_FAILURE() << "an image cut short";
                    return;
                }
                sixels(out.substr(i + 2, end - i - 2));
                i = end + 2;
            } else if (out.compare(i, 3, "\x1b_G") == 0) {
                const std::size_t end = out.find("\x1b\\", i);
                if (end == std::string::npos) {
                    ADD_FAILURE() << "an image cut short";
                    return;
                }
                kitty(out.substr(i + 3, end - i - 3));
                i = end + 2;
            } else {
                // Printable: a byte of a symbol (its first, for one of several).
                const auto byte = static_cast<unsigned char>(out[i]);
                if (byte >= 0x20 && byte != 0x7F && (byte & 0xC0U) != 0x80) {
                    if (shell_) {
                        fill(column_ * CELL.width, row_ * CELL.height, CELL.width, CELL.height, 3);
                    }
                    note_painted(row_ * CELL.height, 1);
                    column_ = std::min(column_ + 1, width_ / CELL.width - 1);
                }
                ++i;
            }
        }
    }
    // Text the shell writes: every cell of it is painted as text.
    void shell_writes(const std::string& text) {
        shell_ = true;
        feed(text);
        shell_ = false;
    }
    [[nodiscard]] int cursor_row() const { return row_; }
    // How far the lines have moved since the start, in rows (up is negative).
    [[nodiscard]] int moved() const { return moved_; }
    [[nodiscard]] int count(int value) const {
        return static_cast<int>(std::count(pixels_.begin(), pixels_.end(), value));
    }
    // The terminal moves every line (and the cursor, and the images placed on them) by
    // `rows` cell rows: down as a growing terminal brings history back into view, up
    // as a shrinking one pushes lines into the scrollback. What leaves the screen is
    // lost here.
    void move_lines(int rows) {
        std::vector<std::uint8_t> moved(pixels_.size(), 0);
        const int shift = rows * CELL.height;
        for (int y = 0; y < height(); ++y) {
            const int from = y - shift;
            if (from >= 0 && from < height()) {
                std::copy_n(pixels_.begin() + static_cast<std::ptrdiff_t>(from) * width_, width_,
                            moved.begin() + static_cast<std::ptrdiff_t>(y) * width_);
            }
        }
        pixels_.swap(moved);
        row_ = std::clamp(row_ + rows, 0, this->rows() - 1);
        saved_.first = std::clamp(saved_.first + rows, 0, this->rows() - 1);
        for (auto& [id, image] : images_) {
            image.row += rows;
        }
        moved_ += rows;
    }
    // The pixel rows painted since the last call (first, one past the last); empty
    // when nothing was.
    std::pair<int, int> take_painted() { return std::exchange(painted_, {0, 0}); }
    [[nodiscard]] int at(int x, int y) const {
        return pixels_[static_cast<std::size_t>(y * width_ + x)];
    }
    [[nodiscard]] int height() const { return static_cast<int>(pixels_.size()) / width_; }
    [[nodiscard]] int width() const { return width_; }

  private:
    std::size_t csi(const std::string& out, std::size_t i) {
        std::size_t end = i;
        while (end < out.size() && (out[end] < 0x40 || out[end] > 0x7E)) {
            ++end;
        }
        int first = 1;
        int second = 1;
        (void)std::sscanf(out.substr(i, end - i).c_str(), "%d;%d", &first, &second);
        const int columns = width_ / CELL.width;
        switch (out[end]) {
            case 'H':
                row_ = std::clamp(first - 1, 0, rows() - 1);
                column_ = std::clamp(second - 1, 0, columns - 1);
                break;
            case 'A':
                row_ = std::max(0, row_ - first);
                break;
            case 'B':
                row_ = std::min(rows() - 1, row_ + first);
                break;
            case 'C':
                column_ = std::min(columns - 1, column_ + first);
                break;
            case 'J':
                if (end == i) {  // below the cursor, from its column
                    fill(column_ * CELL.width, row_ * CELL.height, width_ - column_ * CELL.width,
                         CELL.height, 0);
                    fill(0, (row_ + 1) * CELL.height, width_, height() - (row_ + 1) * CELL.height,
                         0);
                }
                break;
            default:
                break;
        }
        return end + 1;
    }

    [[nodiscard]] int rows() const { return height() / CELL.height; }

    void note_painted(int y, int height) {
        painted_ =
            painted_.first == painted_.second
                ? std::pair{y, y + height}
                : std::pair{std::min(painted_.first, y), std::max(painted_.second, y + height)};
    }

    // Sets pixels without noting them painted: not the display's painting.
    void fill(int x, int y, int w, int h, int value) {
        for (int row = std::max(0, y); row < std::min(height(), y + h); ++row) {
            for (int column = std::max(0, x); column < std::min(width_, x + w); ++column) {
                pixels_[static_cast<std::size_t>(row * width_ + column)] =
                    static_cast<std::uint8_t>(value);
            }
        }
    }

    void paint(int x, int y, int value) {
        if (x >= 0 && y >= 0 && x < width_ && y < height()) {
            pixels_[static_cast<std::size_t>(y * width_ + x)] = static_cast<std::uint8_t>(value);
            note_painted(y, 1);
        }
    }

    void sixels(const std::string& body) {
        std::size_t i = body.find('q') + 1;
        const int left = column_ * CELL.width;
        int x = left;
        int y = row_ * CELL.height;
        int colour = 0;
        while (i < body.size()) {
            const char c = body[i];
            if (c == '"') {  // raster attributes: the size, for whole bands
                const std::size_t end = body.find_first_of(
                    "#!$-?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`abcdefghijklmnopqrstuvwxyz{|}~", i + 1);
                int aspect_numerator = 0;
                int aspect_denominator = 0;
                int width = 0;
                int height = 0;
                (void)std::sscanf(body.substr(i + 1, end - i - 1).c_str(), "%d;%d;%d;%d",
                                  &aspect_numerator, &aspect_denominator, &width, &height);
                if (bands_ == SixelBands::Whole) {
                    const int rounded = (height + 5) / 6 * 6;
                    for (int row = 0; row < rounded; ++row) {
                        for (int column = 0; column < width; ++column) {
                            paint(left + column, y + row, 1);
                        }
                    }
                }
                i = end;
            } else if (c == '#') {
                std::size_t end = i + 1;
                while (end < body.size() && (std::isdigit(body[end]) != 0 || body[end] == ';')) {
                    ++end;
                }
                const std::string parameters = body.substr(i + 1, end - i - 1);
                if (parameters.find(';') == std::string::npos) {
                    colour = std::stoi(parameters);
                }
                i = end;
            } else if (c == '$') {
                x = left;
                ++i;
            } else if (c == '-') {
                x = left;
                y += 6;
                ++i;
            } else {
                int repeat = 1;
                if (c == '!') {
                    std::size_t end = i + 1;
                    while (std::isdigit(body[end]) != 0) {
                        ++end;
                    }
                    repeat = std::stoi(body.substr(i + 1, end - i - 1));
                    i = end;
                }
                const int bits = body[i++] - '?';
                for (int r = 0; r < repeat; ++r, ++x) {
                    for (int k = 0; k < 6; ++k) {
                        if ((bits & (1 << k)) != 0) {
                            paint(x, y + k, colour + 1);
                        }
                    }
                }
            }
        }
    }

    void kitty(const std::string& body) {
        const std::size_t semicolon = body.find(';');
        std::map<std::string, std::string> keys;
        std::istringstream list(body.substr(0, semicolon));
        for (std::string pair; std::getline(list, pair, ',');) {
            keys[pair.substr(0, pair.find('='))] = pair.substr(pair.find('=') + 1);
        }
        if (keys["a"] == "q") {
            return;  // the display's query
        }
        if (pending_keys_.empty()) {
            pending_keys_ = keys;
        }
        payload_ += body.substr(semicolon + 1);
        if (keys["m"] == "1") {
            return;
        }
        std::map<std::string, std::string> command;
        command.swap(pending_keys_);
        // The picture as a PNG, lit where its green is (every phosphor has some).
        const testing::Capture png = testing::decode_png(testing::base64_decoded(payload_));
        payload_.clear();
        ASSERT_EQ(command["f"], "100");
        const int x0 = command["a"] == "f" ? std::stoi(command["x"]) : 0;
        const int y0 = command["a"] == "f" ? std::stoi(command["y"]) : 0;
        const int w = png.width;
        const int h = png.height;
        const int id = std::stoi(command["i"]);
        if (command["a"] == "T") {
            if (const auto old = images_.find(id); old != images_.end()) {
                fill(0, old->second.row * CELL.height, old->second.width, old->second.height, 0);
            }
            images_[id] = {row_, w, h};  // where the cursor is: C=1 leaves it there
        }
        const int origin_row = images_[id].row;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const bool lit = (png.at(x, y) & 0x00FF00U) != 0;
                paint(x0 + x, origin_row * CELL.height + y0 + y, lit ? 2 : 1);
            }
        }
    }

    int width_;
    std::vector<std::uint8_t> pixels_;
    SixelBands bands_;
    int row_ = 0;
    int column_ = 0;
    std::pair<int, int> saved_{0, 0};
    std::pair<int, int> painted_{0, 0};
    struct KittyImage {
        int row = 0;  // its top, in cell rows
        int width = 0;
        int height = 0;
    };
    std::map<int, KittyImage> images_;  // by number
    int moved_ = 0;
    bool shell_ = false;
    std::map<std::string, std::string> pending_keys_;
    std::string payload_;
};

// What the display's area of the picture's cells shows of `screen`: the screen
// resampled to the image, where the display put it in it, black around it.
LitMap expected_cells(const graphics::Framebuffer& screen, graphics::Size area,
                      graphics::Rect image) {
    LitMap scaled;
    LitResampler().resample(screen, image.size(), scaled);
    LitMap cells{area.width, area.height, {}};
    cells.pixels.assign(
        static_cast<std::size_t>(cells.width) * static_cast<std::size_t>(cells.height), 0);
    for (int y = 0; y < image.height; ++y) {
        std::copy_n(scaled.row(y), image.width,
                    cells.pixels.begin() + static_cast<std::ptrdiff_t>(image.y + y) * cells.width +
                        image.x);
    }
    return cells;
}

struct StreamCase {
    const char* name;
    GraphicsRequest request;
    std::string answer;
    SixelBands bands = SixelBands::AsSent;
    CellGrid size{60, 18};
};

// The pixels painted below the picture's cells (on the prompt's row and under it).
int painted_below(const ImageLayer& layer, int top, CellGrid picture) {
    int painted = 0;
    for (int y = (top - 1 + picture.rows) * CELL.height; y < layer.height(); ++y) {
        for (int x = 0; x < layer.width(); ++x) {
            painted += layer.at(x, y) != 0 ? 1 : 0;
        }
    }
    return painted;
}

// gtest names a case by this, instead of a dump of its bytes.
void PrintTo(const StreamCase& c, std::ostream* out) {
    *out << c.name;
}

class ImageStream : public ::testing::TestWithParam<StreamCase> {};

TEST_P(ImageStream, AWholeRunEndsAsTheFinalScreen) {
    const StreamCase& c = GetParam();
    constexpr std::uint64_t CLOCK = 11;
    // Everything the display sends is kept; its query is answered as the case says.
    linetrail::testing::PseudoTerminal pty({.columns = c.size.columns,
                                            .rows = c.size.rows,
                                            .cell_width = CELL.width,
                                            .cell_height = CELL.height},
                                           linetrail::testing::PseudoTerminal::Keep::Everything,
                                           linetrail::testing::answer_once("\x1b[c", c.answer));
    char term[] = "TERM=xterm-256color";
    char* environment[] = {term, nullptr};
    CellGrid picture;
    graphics::Size area;
    graphics::Rect image;
    int top = 0;
    {
        machine::Machine machine(CLOCK);
        TerminalDisplay display(pty.terminal(), DisplaySettings{.terminal_graphics = c.request},
                                environment);
        linetrail::testing::SimulatedClock clock;
        Pacer pacer(display, 400, clock);  // about 170 frames of the run
        const graphics::Attachment paced(machine.graphics(), pacer);
        (void)machine.run(linetrail::animation::demo_entry);
        display.finish(machine.graphics().screen());
        picture = display.picture();
        area = display.area();
        image = display.image();
        top = display.top_row();
    }
    const std::string out = pty.close_and_take_all();
    ImageLayer layer(c.size.columns * CELL.width, c.size.rows * CELL.height, c.bands);
    layer.feed(out);
    EXPECT_EQ(painted_below(layer, top, picture), 0) << "an image reached below its cells";
    const LitMap expected = expected_cells(linetrail::testing::run_demo(CLOCK).screen, area, image);
    int wrong = 0;
    std::string first;
    for (int y = 0; y < expected.height; ++y) {
        for (int x = 0; x < expected.width; ++x) {
            const int shown = layer.at(x, (top - 1) * CELL.height + y);
            if (shown != (expected.lit(x, y) ? 2 : 1)) {
                if (wrong++ == 0) {
                    first = std::to_string(x) + "," + std::to_string(y) + " is " +
                            std::to_string(shown);
                }
            }
        }
    }
    EXPECT_EQ(wrong, 0) << "pixels not as the final screen; first at " << first;
}

// Waits until all the display sent has reached the terminal (the display writing what
// the terminal could not take at once), then feeds what came since the last call to
// the model.
void settle(TerminalDisplay& display, linetrail::testing::PseudoTerminal& pty, ImageLayer& layer,
            std::size_t& fed) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    std::string received = pty.received();
    while (received.size() < display.bytes_sent() && std::chrono::steady_clock::now() < end) {
        display.poll();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        received = pty.received();
    }
    ASSERT_EQ(received.size(), display.bytes_sent()) << "not all the display sent arrived";
    layer.feed(received.substr(fed));
    fed = received.size();
}

// Ctrl-Z and fg: the stop leaves the picture where it is, the shell writes its lines
// below it (the job's status, the prompt and fg, the command's name), and once
// continued the picture is drawn afresh right below them, where the terminal says the
// cursor now is: every cell the shell wrote stays, the stopped picture stays above it
// as it was, and the run goes on to the final screen. The continue is the signal the
// shell's fg sends (the stop itself, which would stop the test, is left out: its
// restore text moves no cursor).
TEST_P(ImageStream, AfterAStopThePictureIsDrawnAfreshBelowTheShellsLines) {
    const StreamCase& c = GetParam();
    constexpr int COLUMNS = 60;
    constexpr int ROWS = 42;         // room for both pictures and the shell's lines, by one scroll
    std::atomic<int> cursor_row{3};  // 1-based, as the terminal reports it
    linetrail::testing::PseudoTerminal pty(
        {.columns = COLUMNS, .rows = ROWS, .cell_width = CELL.width, .cell_height = CELL.height},
        linetrail::testing::PseudoTerminal::Keep::Everything,
        [&cursor_row, &c](std::string_view asked) -> std::string {
            if (asked.find("\x1b[c") == std::string_view::npos) {
                return "";
            }
            const bool position = asked.find("\x1b[6n") != std::string_view::npos;
            return (position ? "\x1b[" + std::to_string(cursor_row.load()) + ";1R" : "") + c.answer;
        });
    // Output as the display writes it (no newline translation), so that what has
    // arrived can be counted against what was sent.
    pty.pass_output_as_written();
    char term[] = "TERM=xterm-256color";
    char* environment[] = {term, nullptr};
    ImageLayer layer(COLUMNS * CELL.width, ROWS * CELL.height, c.bands);
    layer.feed("\x1b[3;1H");  // where the shell left the cursor, as the reply says
    const graphics::Framebuffer last = linetrail::testing::run_demo(11).screen;
    std::size_t fed = 0;
    TerminalDisplay display(pty.terminal(), DisplaySettings{.terminal_graphics = c.request},
                            environment);
    display.present(linetrail::testing::run_demo(3).screen);
    display.present(linetrail::testing::run_demo(7).screen);
    settle(display, pty, layer, fed);
    const int stopped_top = display.top_row() - 1;
    const int rows = display.picture().rows;
    ASSERT_EQ(stopped_top, 2);
    ASSERT_EQ(layer.cursor_row(), stopped_top + rows) << "the cursor is not below the picture";
    const auto rows_of = [&layer](int first, int count) {
        std::vector<int> pixels;
        for (int y = first * CELL.height; y < (first + count) * CELL.height; ++y) {
            for (int x = 0; x < COLUMNS * CELL.width; ++x) {
                pixels.push_back(layer.at(x, y));
            }
        }
        return pixels;
    };
    const std::vector<int> stopped = rows_of(stopped_top, rows);
    const int moved_before = layer.moved();

    // What bash writes as the job stops and is brought back.
    layer.shell_writes("\r\n[1]+  Stopped                 linetrail\r\n$ fg\r\nlinetrail\r\n");
    const int text_cells = layer.count(3);
    const int last_text_row = layer.cursor_row() - 1;
    cursor_row = layer.cursor_row() + 1;
    ASSERT_EQ(::kill(::getpid(), SIGCONT), 0);
    display.present(linetrail::testing::run_demo(9).screen);
    display.finish(last);
    settle(display, pty, layer, fed);

    const int moved = layer.moved() - moved_before;  // scrolled up to make room
    EXPECT_EQ(moved, -1);
    EXPECT_EQ(layer.count(3), text_cells) << "cells the shell wrote were painted over";
    EXPECT_EQ(display.top_row() - 1, last_text_row + moved + 1)
        << "the picture is not right below the shell's last line";
    EXPECT_EQ(display.picture().rows, rows);
    EXPECT_TRUE(rows_of(stopped_top + moved, rows) == stopped)
        << "the stopped picture did not stay as it was";
    const LitMap expected = expected_cells(last, display.area(), display.image());
    const int origin = (display.top_row() - 1) * CELL.height;
    int wrong = 0;
    for (int y = 0; y < expected.height; ++y) {
        for (int x = 0; x < expected.width; ++x) {
            wrong += layer.at(x, origin + y) != (expected.lit(x, y) ? 2 : 1) ? 1 : 0;
        }
    }
    EXPECT_EQ(wrong, 0) << "the picture drawn afresh is not the final screen";
}

INSTANTIATE_TEST_SUITE_P(
    Modes, ImageStream,
    ::testing::Values(StreamCase{"sixel_whole_cells", GraphicsRequest::Sixel, "\x1b[?63;4c"},
                      StreamCase{"sixel_layered", GraphicsRequest::Sixel,
                                 "\x1bP>|XTerm(379)\x1b\\\x1b[?63;4c"},
                      // Drawn as Konsole draws sixels: every image's last sixel whole.
                      // 18 rows of cells are 360 pixel rows, whole sixels, and bands
                      // from a cell row whose top is not a whole number of sixels above
                      // the picture's bottom would reach below them.
                      StreamCase{"sixel_whole_bands",
                                 GraphicsRequest::Sixel,
                                 "\x1bP>|Konsole 22.12.3\x1b\\\x1b[?62;1;4c",
                                 SixelBands::Whole,
                                 {80, 24}},
                      StreamCase{"sixel_whole_bands_less_room", GraphicsRequest::Sixel,
                                 "\x1bP>|Konsole 22.12.3\x1b\\\x1b[?62;1;4c", SixelBands::Whole},
                      StreamCase{"kitty", GraphicsRequest::Kitty, "\x1b_Gi=31;OK\x1b\\\x1b[?62c"}),
    [](const auto& test) { return std::string(test.param.name); });

// In the image modes the image is the largest whole multiple of the screen's 348 rows
// where that is at least 3/4 of the height that fills the room, each screen row that
// many pixel rows alike; otherwise it fills the room (rows merged or repeated by the
// box rule, no lit pixel lost, not all equally tall). Sixel images are whole sixels
// high, drawn here as Konsole draws them (every image's last sixel whole), and nothing
// lands below the picture's cells.
TEST(ImageRows, WholeMultipleWhereItFillsMostOfTheRoomElseTheRoom) {
    struct Expected {
        int scale;  // 0: none, the image fills the room
        graphics::Size image;
    };
    struct SizeCase {
        int columns;
        int rows;
        Expected sixel;
        Expected kitty;
    };
    const graphics::Framebuffer screen = linetrail::testing::run_demo(11).screen;
    // 10 x 20 pixel cells, a row kept for the prompt. Sixel images keep within the
    // usual 1000 x 1000.
    constexpr std::array<SizeCase, 6> CASES{{
        // 340 rows of room: less than the screen's.
        {60, 18, {0, {448, 336}}, {0, {453, 340}}},
        // 460: once is 76 % of it.
        {80, 24, {1, {464, 348}}, {1, {464, 348}}},
        // 580: once is 60 %, so the image fills the room (576 rows in whole sixels).
        {100, 30, {0, {768, 576}}, {0, {773, 580}}},
        // 750 (the width's limit): twice is 93 %.
        {100, 40, {2, {928, 696}}, {2, {928, 696}}},
        {120, 80, {2, {928, 696}}, {2, {928, 696}}},
        // kitty's 975 (no 1000 limit): twice is 71 %; sixel's 750 again.
        {130, 50, {2, {928, 696}}, {0, {1300, 975}}},
    }};
    for (const auto& [request, answer] :
         {std::pair{GraphicsRequest::Sixel, std::string("\x1b[?63;4c")},
          std::pair{GraphicsRequest::Kitty, std::string("\x1b_Gi=31;OK\x1b\\\x1b[?62c")}}) {
        for (const SizeCase& c : CASES) {
            const bool kitty = request == GraphicsRequest::Kitty;
            const Expected& wanted = kitty ? c.kitty : c.sixel;
            SCOPED_TRACE(std::to_string(c.columns) + " x " + std::to_string(c.rows) +
                         (kitty ? ", kitty" : ", sixel"));
            linetrail::testing::PseudoTerminal pty(
                {.columns = c.columns,
                 .rows = c.rows,
                 .cell_width = CELL.width,
                 .cell_height = CELL.height},
                linetrail::testing::PseudoTerminal::Keep::Everything,
                linetrail::testing::answer_once("\x1b[c", answer));
            char term[] = "TERM=xterm-256color";
            char* environment[] = {term, nullptr};
            CellGrid picture;
            graphics::Size area;
            graphics::Rect image;
            int top = 0;
            {
                TerminalDisplay display(pty.terminal(),
                                        DisplaySettings{.terminal_graphics = request}, environment);
                display.present(screen);
                display.finish(screen);
                picture = display.picture();
                area = display.area();
                image = display.image();
                top = display.top_row();
            }
            ImageLayer layer(c.columns * CELL.width, c.rows * CELL.height,
                             kitty ? SixelBands::AsSent : SixelBands::Whole);
            layer.feed(pty.close_and_take_all());
            EXPECT_EQ(image.size(), wanted.image);
            EXPECT_EQ(painted_below(layer, top, picture), 0) << "an image reached below its cells";
            // The image's margins in its cells are less than a cell.
            EXPECT_LT(picture.rows * CELL.height - image.height, CELL.height);
            EXPECT_LT(picture.columns * CELL.width - image.width, CELL.width);
            const int origin = (top - 1) * CELL.height;
            if (wanted.scale > 0) {
                int unlike = 0;
                for (int y = 0; y < image.height; ++y) {
                    const int first_of_row = y - y % wanted.scale;
                    for (int x = 0; x < image.width; ++x) {
                        unlike += layer.at(image.x + x, origin + image.y + y) !=
                                          layer.at(image.x + x, origin + image.y + first_of_row)
                                      ? 1
                                      : 0;
                    }
                }
                EXPECT_EQ(unlike, 0) << "pixel rows of one screen row that differ";
            }
            const LitMap expected = expected_cells(screen, area, image);
            int wrong = 0;
            for (int y = 0; y < expected.height; ++y) {
                for (int x = 0; x < expected.width; ++x) {
                    wrong += layer.at(x, origin + y) != (expected.lit(x, y) ? 2 : 1) ? 1 : 0;
                }
            }
            EXPECT_EQ(wrong, 0) << "the cells do not show the screen at the image's size";
        }
    }
}

// The display on one side, the model on the other, in step: each frame, once all of it
// has reached the terminal, is fed to the model, and the terminal then moves its lines
// as the script says before the next frame (which the display, seeing no size change,
// writes for the lines as they were). Every frame paints only the picture's rows,
// wherever the lines have gone.
class LinesMovedUnderFrames final : public display::Display {
  public:
    LinesMovedUnderFrames(TerminalDisplay& display, linetrail::testing::PseudoTerminal& pty,
                          ImageLayer& layer, std::map<int, int> moves)
        : display_(display), pty_(pty), layer_(layer), moves_(std::move(moves)) {}

    [[nodiscard]] std::chrono::nanoseconds refresh_interval() const override {
        return display_.refresh_interval();
    }
    void present(const graphics::Framebuffer& screen) override {
        display_.present(screen);
        settle();
        if (const auto move = moves_.find(frames_++); move != moves_.end()) {
            layer_.move_lines(move->second);
            top_ = top_.value_or(0) + move->second;
            moved_ = true;
        }
    }
    void finish(const graphics::Framebuffer& screen) override {
        display_.finish(screen);
        settle();
    }
    // The picture's top row on the model (0-based), wherever the lines went.
    [[nodiscard]] int top() const { return top_.value_or(-1); }
    [[nodiscard]] const std::string& misplaced() const { return misplaced_; }
    [[nodiscard]] bool painted_after_a_move() const { return painted_after_a_move_; }

  private:
    void settle() {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        std::string received = pty_.received();
        while (received.size() < display_.bytes_sent() && std::chrono::steady_clock::now() < end) {
            display_.poll();  // writes what the terminal could not take at once
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            received = pty_.received();
        }
        EXPECT_EQ(received.size(), display_.bytes_sent()) << "not all of frame " << frames_;
        layer_.feed(received.substr(fed_));
        fed_ = received.size();
        if (!top_) {
            top_ = display_.top_row() - 1;
        }
        const auto [first, last] = layer_.take_painted();
        if (first == last) {
            return;
        }
        painted_after_a_move_ = painted_after_a_move_ || moved_;
        const int rows = display_.picture().rows;
        if ((first < *top_ * CELL.height || last > (*top_ + rows) * CELL.height) &&
            misplaced_.empty()) {
            misplaced_ = "frame " + std::to_string(frames_) + " painted pixel rows " +
                         std::to_string(first) + " to " + std::to_string(last) +
                         ", the picture's are " + std::to_string(*top_ * CELL.height) + " to " +
                         std::to_string((*top_ + rows) * CELL.height);
        }
    }

    TerminalDisplay& display_;
    linetrail::testing::PseudoTerminal& pty_;
    ImageLayer& layer_;
    std::map<int, int> moves_;  // after which frame, by how many rows
    std::size_t fed_ = 0;
    int frames_ = 0;
    std::optional<int> top_;
    bool moved_ = false;
    bool painted_after_a_move_ = false;
    std::string misplaced_;
};

class LinesMoved : public ::testing::TestWithParam<StreamCase> {};

TEST_P(LinesMoved, FramesLandInThePicturesRowsWhereverTheTerminalMovedThem) {
    const StreamCase& c = GetParam();
    constexpr std::uint64_t CLOCK = 11;
    constexpr int COLUMNS = 60;
    constexpr int ROWS = 30;
    // The run starts on row 3, so the lines can move either way and keep the picture on
    // the screen.
    linetrail::testing::PseudoTerminal pty(
        {.columns = COLUMNS, .rows = ROWS, .cell_width = CELL.width, .cell_height = CELL.height},
        linetrail::testing::PseudoTerminal::Keep::Everything,
        linetrail::testing::answer_once("\x1b[c", "\x1b[3;1R" + c.answer));
    // Output as the display writes it (no newline translation), so that what has
    // arrived can be counted against what was sent.
    pty.pass_output_as_written();
    char term[] = "TERM=xterm-256color";
    char* environment[] = {term, nullptr};
    ImageLayer layer(COLUMNS * CELL.width, ROWS * CELL.height);
    layer.feed("\x1b[3;1H");  // where the shell left the cursor, as the reply says
    CellGrid picture;
    graphics::Size area;
    graphics::Rect image;
    int top = 0;
    std::string misplaced;
    bool painted_after_a_move = false;
    {
        machine::Machine machine(CLOCK);
        TerminalDisplay display(pty.terminal(), DisplaySettings{.terminal_graphics = c.request},
                                environment);
        // Grown (history back into view above), shrunk (lines into the scrollback),
        // grown again.
        LinesMovedUnderFrames moved(display, pty, layer, {{10, 2}, {40, -4}, {80, 3}});
        linetrail::testing::SimulatedClock clock;
        Pacer pacer(moved, 400, clock);
        const graphics::Attachment paced(machine.graphics(), pacer);
        (void)machine.run(linetrail::animation::demo_entry);
        moved.finish(machine.graphics().screen());
        picture = display.picture();
        area = display.area();
        image = display.image();
        top = moved.top();
        misplaced = moved.misplaced();
        painted_after_a_move = moved.painted_after_a_move();
    }
    ASSERT_EQ(top, 3) << "the picture did not start on row 3, or the moves did not happen";
    EXPECT_EQ(misplaced, "");
    EXPECT_TRUE(painted_after_a_move) << "no frame came after the lines moved";
    if (c.request == GraphicsRequest::Braille) {
        return;  // the model keeps no text
    }
    const LitMap expected = expected_cells(linetrail::testing::run_demo(CLOCK).screen, area, image);
    int wrong = 0;
    for (int y = 0; y < expected.height; ++y) {
        for (int x = 0; x < expected.width; ++x) {
            wrong += layer.at(x, top * CELL.height + y) != (expected.lit(x, y) ? 2 : 1) ? 1 : 0;
        }
    }
    EXPECT_EQ(wrong, 0) << "pixels of the picture, where the lines went, not as the final screen";
}

INSTANTIATE_TEST_SUITE_P(
    Modes, LinesMoved,
    ::testing::Values(StreamCase{"braille", GraphicsRequest::Braille, "\x1b[?62c"},
                      StreamCase{"sixel_whole_cells", GraphicsRequest::Sixel, "\x1b[?63;4c"},
                      StreamCase{"sixel_layered", GraphicsRequest::Sixel,
                                 "\x1bP>|XTerm(379)\x1b\\\x1b[?63;4c"},
                      StreamCase{"kitty", GraphicsRequest::Kitty, "\x1b_Gi=31;OK\x1b\\\x1b[?62c"}),
    [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace linetrail::terminal
