// What the terminal display sends for each kind of terminal, on a pseudo-terminal
// of known size: the mode chosen from the environment and the frames' framing.
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <array>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "display/terminal_display.h"
#include "final_screen.h"

namespace linetrail::display {
namespace {

// A pseudo-terminal of a given size (and cell size in pixels) that keeps all it is sent.
class RecordingPty {
  public:
    RecordingPty(int columns, int rows, int cell_width, int cell_height) {
        winsize size{};
        size.ws_col = static_cast<unsigned short>(columns);
        size.ws_row = static_cast<unsigned short>(rows);
        size.ws_xpixel = static_cast<unsigned short>(columns * cell_width);
        size.ws_ypixel = static_cast<unsigned short>(rows * cell_height);
        EXPECT_EQ(::openpty(&master_, &slave_, nullptr, nullptr, &size), 0);
        reader_ = std::thread([this] {
            std::array<char, 65536> buffer{};
            for (ssize_t got = 0; (got = ::read(master_, buffer.data(), buffer.size())) > 0;) {
                const std::lock_guard lock(mutex_);
                received_.append(buffer.data(), static_cast<std::size_t>(got));
            }
        });
    }
    ~RecordingPty() {
        close_slave();
        reader_.join();
        ::close(master_);
    }
    RecordingPty(const RecordingPty&) = delete;
    RecordingPty& operator=(const RecordingPty&) = delete;
    RecordingPty(RecordingPty&&) = delete;
    RecordingPty& operator=(RecordingPty&&) = delete;

    [[nodiscard]] int fd() const { return slave_; }
    // Everything sent, once the terminal side is closed.
    std::string all_received() {
        close_slave();
        reader_.join();
        reader_ = std::thread([] {});
        const std::lock_guard lock(mutex_);
        return received_;
    }

  private:
    void close_slave() {
        if (slave_ >= 0) {
            ::close(slave_);
            slave_ = -1;
        }
    }
    int master_ = -1;
    int slave_ = -1;
    std::thread reader_;
    std::mutex mutex_;
    std::string received_;
};

std::size_t count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
        ++n;
    }
    return n;
}

struct ModeCase {
    const char* name;
    std::vector<std::string> environment;
    int cell_width;  // 0: the terminal gives no pixel sizes
    int cell_height;
    TerminalMode mode;
    ChafaCanvasMode canvas_mode;
    // Sent once a frame in image modes; in symbol modes, the phosphor's colour as the
    // terminal has it.
    std::string marker;
};

class TerminalModes : public ::testing::TestWithParam<ModeCase> {};

TEST_P(TerminalModes, ChoosesTheBestOutputAndFramesEachPresent) {
    const ModeCase& c = GetParam();
    std::vector<std::string> storage = c.environment;
    std::vector<char*> environment;
    for (auto& entry : storage) {
        environment.push_back(entry.data());
    }
    environment.push_back(nullptr);

    RecordingPty pty(100, 30, c.cell_width, c.cell_height);
    const auto screen = testing::final_screen(5);
    {
        TerminalDisplay display(pty.fd(), DisplaySettings{.phosphor = monitor::Phosphor::Green},
                                environment.data());
        EXPECT_EQ(display.traits().mode, c.mode);
        EXPECT_EQ(display.traits().canvas_mode, c.canvas_mode);
        display.present(screen);
        display.present(screen);
        display.finish(screen);
    }
    const std::string out = pty.all_received();
    if (c.mode == TerminalMode::Plain) {
        EXPECT_EQ(out.find('\x1b'), std::string::npos) << "escape sequences for a dumb terminal";
        return;
    }
    // Three frames (two presents and the final one), each synchronized, each an image.
    EXPECT_EQ(count(out, "\x1b[?2026h"), 3U);
    if (c.mode == TerminalMode::Symbols) {
        EXPECT_NE(out.find(c.marker), std::string::npos) << "dots not in the phosphor colour";
        // A Braille cell with dots: E2 A0..A3 xx, other than the blank U+2800.
        bool dots = false;
        for (std::size_t i = 0; i + 2 < out.size() && !dots; ++i) {
            const auto b1 = static_cast<unsigned char>(out[i + 1]);
            dots = static_cast<unsigned char>(out[i]) == 0xE2 && b1 >= 0xA0 && b1 <= 0xA3 &&
                   !(b1 == 0xA0 && static_cast<unsigned char>(out[i + 2]) == 0x80);
        }
        EXPECT_TRUE(dots) << "no Braille dots";
    } else {
        EXPECT_EQ(count(out, c.marker), 3U) << "frames of the picture";
    }
    if (c.mode == TerminalMode::Kitty) {
        // The old image is deleted before each new one, so they never stack up.
        EXPECT_EQ(count(out, "\x1b_Ga=d"), 3U);
    }
    // The cursor is hidden once and shown at the end, below the picture.
    EXPECT_EQ(count(out, "\x1b[?25l"), 1U);
    EXPECT_TRUE(out.ends_with("\x1b[?25h\x1b[30;1H")) << "the end of the output";
}

constexpr ChafaCanvasMode TRUECOLOR = CHAFA_CANVAS_MODE_TRUECOLOR;
const std::string GREEN_TRUECOLOR = "\x1b[38;2;51;255;102m";

INSTANTIATE_TEST_SUITE_P(
    Terminals, TerminalModes,
    ::testing::Values(
        ModeCase{
            "kitty", {"TERM=xterm-kitty"}, 10, 20, TerminalMode::Kitty, TRUECOLOR, "\x1b_Ga=T"},
        ModeCase{"sixels",
                 {"TERM=mlterm"},
                 10,
                 20,
                 TerminalMode::Sixels,
                 CHAFA_CANVAS_MODE_INDEXED_240,
                 "\x1bP"},
        // Image terminals that give no pixel sizes get symbols.
        ModeCase{"kitty_without_pixel_sizes",
                 {"TERM=xterm-kitty"},
                 0,
                 0,
                 TerminalMode::Symbols,
                 TRUECOLOR,
                 "\x1b[H"},
        ModeCase{"truecolor",
                 {"TERM=xterm-256color", "COLORTERM=truecolor"},
                 0,
                 0,
                 TerminalMode::Symbols,
                 TRUECOLOR,
                 GREEN_TRUECOLOR},
        ModeCase{"linux_console",
                 {"TERM=linux"},
                 0,
                 0,
                 TerminalMode::Symbols,
                 CHAFA_CANVAS_MODE_INDEXED_16,
                 "\x1b[H"},
        ModeCase{"dumb", {"TERM=dumb"}, 0, 0, TerminalMode::Plain, CHAFA_CANVAS_MODE_FGBG, ""},
        ModeCase{"no_term", {}, 0, 0, TerminalMode::Plain, CHAFA_CANVAS_MODE_FGBG, ""}),
    [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace linetrail::display
