// The images a whole run sends, applied in order by a small model of a terminal's
// image layer (cursor moves, sixel images, kitty images and their edits), end as the
// final screen: every band and rectangle lands where it belongs.
#include <gtest/gtest.h>
#include <zlib.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "animation/demo_entry.h"
#include "demo_run.h"
#include "display/pacer.h"
#include "machine/machine.h"
#include "pseudo_terminal.h"
#include "simulated_clock.h"
#include "terminal/terminal_display.h"

namespace linetrail::terminal {

using display::Pacer;
namespace {

constexpr graphics::Size CELL{10, 20};

// One pixel a byte: 0 unpainted, 1 black, 2 lit.
class ImageLayer {
  public:
    ImageLayer(int width, int height)
        : width_(width), pixels_(static_cast<std::size_t>(width * height), 0) {}

    void feed(const std::string& out) {
        for (std::size_t i = 0; i < out.size();) {
            if (out.compare(i, 2, "\x1b[") == 0) {
                i = csi(out, i + 2);
            } else if (out.compare(i, 2, "\x1bP") == 0) {
                const std::size_t end = out.find("\x1b\\", i);
                sixels(out.substr(i + 2, end - i - 2));
                i = end + 2;
            } else if (out.compare(i, 3, "\x1b_G") == 0) {
                const std::size_t end = out.find("\x1b\\", i);
                kitty(out.substr(i + 3, end - i - 3));
                i = end + 2;
            } else {
                ++i;
            }
        }
    }
    [[nodiscard]] int at(int x, int y) const {
        return pixels_[static_cast<std::size_t>(y * width_ + x)];
    }
    [[nodiscard]] int height() const { return static_cast<int>(pixels_.size()) / width_; }

  private:
    std::size_t csi(const std::string& out, std::size_t i) {
        std::size_t end = i;
        while (end < out.size() && (out[end] < 0x40 || out[end] > 0x7E)) {
            ++end;
        }
        if (out[end] == 'H') {
            int row = 1;
            int column = 1;
            (void)std::sscanf(out.substr(i, end - i).c_str(), "%d;%d", &row, &column);
            row_ = row - 1;
            column_ = column - 1;
        }
        return end + 1;
    }

    void paint(int x, int y, int value) {
        if (x >= 0 && y >= 0 && x < width_ && y < height()) {
            pixels_[static_cast<std::size_t>(y * width_ + x)] = static_cast<std::uint8_t>(value);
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
            if (c == '"') {  // raster attributes: skipped
                i = body.find_first_of(
                    "#!$-?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`abcdefghijklmnopqrstuvwxyz{|}~", i + 1);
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
            origin_row_ = pending_keys_["a"] == "T" ? row_ : origin_row_;
        }
        payload_ += body.substr(semicolon + 1);
        if (keys["m"] == "1") {
            return;
        }
        std::map<std::string, std::string> command;
        command.swap(pending_keys_);
        const std::vector<std::uint8_t> rgb = inflated(payload_);
        payload_.clear();
        const int x0 = command["a"] == "f" ? std::stoi(command["x"]) : 0;
        const int y0 = command["a"] == "f" ? std::stoi(command["y"]) : 0;
        const int w = std::stoi(command["s"]);
        const int h = std::stoi(command["v"]);
        ASSERT_EQ(rgb.size(), static_cast<std::size_t>(w * h * 3));
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const bool lit = rgb[static_cast<std::size_t>((y * w + x) * 3 + 1)] != 0;
                paint(x0 + x, origin_row_ * CELL.height + y0 + y, lit ? 2 : 1);
            }
        }
    }

    static std::vector<std::uint8_t> inflated(const std::string& base64) {
        static const std::string DIGITS =
            "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        std::vector<std::uint8_t> packed;
        unsigned bits = 0;
        int count = 0;
        for (const char c : base64) {
            if (c == '=') {
                break;
            }
            bits = (bits << 6U) | static_cast<unsigned>(DIGITS.find(c));
            count += 6;
            if (count >= 8) {
                count -= 8;
                packed.push_back(static_cast<std::uint8_t>(bits >> static_cast<unsigned>(count)));
            }
        }
        std::vector<std::uint8_t> out(1U << 24U);
        uLongf size = out.size();
        EXPECT_EQ(uncompress(out.data(), &size, packed.data(), packed.size()), Z_OK);
        out.resize(size);
        return out;
    }

    int width_;
    std::vector<std::uint8_t> pixels_;
    int row_ = 0;
    int column_ = 0;
    int origin_row_ = 0;
    std::map<std::string, std::string> pending_keys_;
    std::string payload_;
};

struct StreamCase {
    const char* name;
    GraphicsRequest request;
    std::string answer;
};

class ImageStream : public ::testing::TestWithParam<StreamCase> {};

TEST_P(ImageStream, AWholeRunEndsAsTheFinalScreen) {
    const StreamCase& c = GetParam();
    constexpr std::uint64_t CLOCK = 11;
    // Everything the display sends is kept; its query is answered as the case says.
    linetrail::testing::PseudoTerminal pty(
        {.columns = 60, .rows = 18, .cell_width = CELL.width, .cell_height = CELL.height},
        linetrail::testing::PseudoTerminal::Keep::Everything,
        linetrail::testing::answer_once("\x1b[c", c.answer));
    char term[] = "TERM=xterm-256color";
    char* environment[] = {term, nullptr};
    CellGrid picture;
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
        top = display.top_row();
    }
    const std::string out = pty.close_and_take_all();
    ImageLayer layer(60 * CELL.width, 18 * CELL.height);
    layer.feed(out);
    LitMap expected;
    LitResampler().resample(linetrail::testing::run_demo(CLOCK).screen,
                            {picture.columns * CELL.width, picture.rows * CELL.height}, expected);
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

INSTANTIATE_TEST_SUITE_P(
    Modes, ImageStream,
    ::testing::Values(StreamCase{"sixel_whole_cells", GraphicsRequest::Sixel, "\x1b[?63;4c"},
                      StreamCase{"sixel_layered", GraphicsRequest::Sixel,
                                 "\x1bP>|XTerm(379)\x1b\\\x1b[?63;4c"},
                      StreamCase{"kitty", GraphicsRequest::Kitty, "\x1b_Gi=31;OK\x1b\\\x1b[?62c"}),
    [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace linetrail::terminal
