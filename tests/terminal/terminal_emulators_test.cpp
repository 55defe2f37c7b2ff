// The terminal display in real terminal emulators, each test on a display server of
// its own, so that they run side by side: on X (Xvfb, no window manager) xterm as a
// VT340 (sixel, at 80 columns and at 120, where the image fills the width) and as it
// starts (text), mlterm (sixel), kitty (its graphics protocol), Konsole (sixel),
// alacritty, st and xfce4-terminal (VTE); on Wayland, foot under a headless sway.
// The shell makes each dark text on white (OSC 10 and 11), writes 60 numbered lines,
// runs the demo and writes a prompt. The window is captured once the run has ended
// and judged:
//   * the picture is the longest run of rows of the window in which most pixels are
//     not the terminal's background (its commonest colour), within the columns most
//     of whose pixels in those rows are not: the picture's own black and its lit dots;
//   * the 60 earlier lines are right above it, one a row: bands of text (rows with
//     pixels not the background's, between rows with none) in its columns, whose
//     bottoms are evenly spaced; the prompt is on the row below it, and nothing lower;
//     the picture ends above the prompt's row (whole rows below its top);
//   * a pixel is lit when it is near the phosphor's colour;
//   * divided into tiles of 1/40 of its width and 1/30 of its height, every tile in
//     which the final screen, resampled to the rectangle, has lit pixels shows lit
//     pixels in it or in a tile next to it, and every tile that shows lit pixels has
//     them in the final screen in it or next to it (symbols place their dots within
//     a cell, images place them exactly);
//   * for images, also: at most 1 % of the rectangle's pixels differ from the final
//     screen as the display draws it there: at the largest whole multiple of its rows
//     that fits when that is at least 3/4 of the height that fills the rectangle (every
//     row equally tall), else at that height, in whole sixels for sixel, centred.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "child_process.h"
#include "demo_run.h"
#include "machine_needs.h"
#include "scratch_folder.h"
#include "terminal/cell_fit.h"
#include "terminal/lit_map.h"
#include "x_server.h"

namespace linetrail::terminal {
namespace {

using namespace std::chrono_literals;

constexpr std::uint64_t CLOCK = 11;
constexpr int TILES_ACROSS = 40;
constexpr int TILES_DOWN = 30;
constexpr double LARGEST_IMAGE_MISMATCH = 0.01;

using linetrail::testing::Capture;

// The exit status the shell wrote to `path` once the run ended; none if it did not end
// within a deadline that only catches a hang.
std::optional<std::string> status_when_ended(const std::string& path) {
    const auto end = std::chrono::steady_clock::now() + 240s;
    while (std::chrono::steady_clock::now() < end && !std::ifstream(path).good()) {
        std::this_thread::sleep_for(100ms);
    }
    std::ifstream file(path);
    if (!file.good()) {
        return std::nullopt;
    }
    std::string text;
    std::getline(file, text);
    return text;
}

// Whether the shell wrote the file at `path` within a deadline that only catches a hang.
bool written_in_time(const std::string& path) {
    const auto end = std::chrono::steady_clock::now() + 120s;
    while (std::chrono::steady_clock::now() < end && !std::ifstream(path).good()) {
        std::this_thread::sleep_for(50ms);
    }
    return std::ifstream(path).good();
}

// Where a terminal emulator shows its window, captured and resized by the test.
class Screen {
  public:
    Screen() = default;
    virtual ~Screen() = default;
    Screen(const Screen&) = delete;
    Screen& operator=(const Screen&) = delete;
    Screen(Screen&&) = delete;
    Screen& operator=(Screen&&) = delete;
    // What a program needs in its environment to show a window here.
    [[nodiscard]] virtual std::vector<std::string> environment() const = 0;
    // The command line that runs `arguments` as the user who owns the screen.
    [[nodiscard]] virtual std::vector<std::string> as_owner(
        std::vector<std::string> arguments) const {
        return arguments;
    }
    // The terminal's window, once it shows one.
    virtual std::optional<Capture> capture() = 0;
    virtual void resize(int width, int height) = 0;
};

// An X server of the test's own; the terminal's window is its largest top-level window
// (no window manager runs).
class XScreen final : public Screen {
  public:
    XScreen() : server_(1280, 2048) {}
    [[nodiscard]] std::vector<std::string> environment() const override {
        return {server_.display_variable(), "QT_QPA_PLATFORM=xcb"};
    }
    std::optional<Capture> capture() override {
        std::optional<Capture> largest;
        for (const unsigned long window : server_.top_level_windows()) {
            auto capture = server_.capture(window);
            if (capture && (!largest || capture->pixels.size() > largest->pixels.size())) {
                largest = std::move(capture);
                window_ = window;
            }
        }
        return largest;
    }
    void resize(int width, int height) override {
        if (!window_) {
            (void)capture();
        }
        if (window_) {
            server_.resize(*window_, width, height);
        }
    }

  private:
    linetrail::testing::XServer server_;
    std::optional<unsigned long> window_;
};

// The user a compositor that refuses root runs as: ourselves, or nobody when we are
// root (CI runs as root).
struct Owner {
    uid_t uid = ::getuid();
    gid_t gid = ::getgid();
    bool switched = false;
};

Owner screen_owner() {
    Owner owner;
    if (::geteuid() == 0) {
        const passwd* nobody = ::getpwnam("nobody");
        if (nobody == nullptr) {
            throw std::runtime_error("running as root and there is no user nobody to run sway as");
        }
        owner = {nobody->pw_uid, nobody->pw_gid, true};
    }
    return owner;
}

// A headless sway (wlroots' headless backend, drawn in software) of the test's own,
// with one output `width` x `height` that the terminal's window fills; captured with
// grim, resized by giving the output another size.
class SwayScreen final : public Screen {
  public:
    SwayScreen(int width, int height) : owner_(screen_owner()) {
        const std::filesystem::path run = scratch_ / "run";
        std::filesystem::create_directories(run);
        std::filesystem::create_directories(scratch_ / "home");
        for (const auto& path : {scratch_.path(), run, scratch_ / "home"}) {
            if (::chown(path.c_str(), owner_.uid, owner_.gid) != 0 ||
                ::chmod(path.c_str(), path == run ? 0700 : 0755) != 0) {
                throw std::runtime_error("cannot hand " + path.string() + " to sway's user");
            }
        }
        linetrail::testing::write_file(
            scratch_ / "config", "output HEADLESS-1 mode --custom " + std::to_string(width) + "x" +
                                     std::to_string(height) +
                                     "\ndefault_border none\nfocus_follows_mouse no\n");
        linetrail::testing::Command command(
            as_owner({"sway", "--config", (scratch_ / "config").string()}));
        command.unset_environment = {"DISPLAY", "WAYLAND_DISPLAY", "SWAYSOCK"};
        command.set_environment = base_environment();
        command.set_environment.emplace_back("WLR_BACKENDS=headless");
        command.set_environment.emplace_back("WLR_LIBINPUT_NO_DEVICES=1");
        command.set_environment.emplace_back("WLR_RENDERER=pixman");
        command.stdout_stream = linetrail::testing::Stream::null();
        command.stderr_stream = linetrail::testing::Stream::null();
        sway_ = std::make_unique<linetrail::testing::Child>(command);
        const auto end = std::chrono::steady_clock::now() + 30s;
        while (std::chrono::steady_clock::now() < end && (wayland_.empty() || ipc_.empty())) {
            std::this_thread::sleep_for(100ms);
            for (const auto& entry : std::filesystem::directory_iterator(run)) {
                const std::string name = entry.path().filename().string();
                if (name.starts_with("wayland-") && !name.ends_with(".lock")) {
                    wayland_ = name;
                } else if (name.starts_with("sway-ipc.")) {
                    ipc_ = entry.path().string();
                }
            }
        }
        if (wayland_.empty() || ipc_.empty()) {
            throw std::runtime_error("sway did not start: " +
                                     linetrail::testing::describe(sway_->kill()));
        }
        // The terminal is started at the output's size, not resized to it.
        resize(width, height);
    }
    [[nodiscard]] std::vector<std::string> environment() const override {
        std::vector<std::string> environment = base_environment();
        environment.push_back("WAYLAND_DISPLAY=" + wayland_);
        environment.push_back("SWAYSOCK=" + ipc_);
        return environment;
    }
    [[nodiscard]] std::vector<std::string> as_owner(
        std::vector<std::string> arguments) const override {
        if (owner_.switched) {
            arguments.insert(arguments.begin(),
                             {"setpriv", "--reuid=" + std::to_string(owner_.uid),
                              "--regid=" + std::to_string(owner_.gid), "--clear-groups", "--"});
        }
        return arguments;
    }
    std::optional<Capture> capture() override {
        const linetrail::testing::Outcome shot = run_here({"grim", "-t", "ppm", "-"});
        return shot.status == 0 ? capture_of_ppm(shot.out) : std::nullopt;
    }
    // Returns once sway says the output has the size.
    void resize(int width, int height) override {
        const std::string size = std::to_string(width) + "x" + std::to_string(height);
        (void)run_here({"swaymsg", "output HEADLESS-1 mode --custom " + size});
        const std::string mode = R"("current_mode":{"width":)" + std::to_string(width) +
                                 R"(,"height":)" + std::to_string(height) + ",";
        const auto end = std::chrono::steady_clock::now() + 10s;
        while (std::chrono::steady_clock::now() < end) {
            std::string outputs = run_here({"swaymsg", "-r", "-t", "get_outputs"}).out;
            std::erase_if(outputs, [](char c) { return c == ' ' || c == '\n'; });
            if (outputs.find(mode) != std::string::npos) {
                break;
            }
            std::this_thread::sleep_for(50ms);
        }
    }

  private:
    [[nodiscard]] std::vector<std::string> base_environment() const {
        return {"XDG_RUNTIME_DIR=" + (scratch_ / "run").string(),
                "HOME=" + (scratch_ / "home").string(),
                "XDG_CONFIG_HOME=" + (scratch_ / "home").string(),
                "XDG_CACHE_HOME=" + (scratch_ / "home").string()};
    }
    linetrail::testing::Outcome run_here(std::vector<std::string> arguments) const {
        linetrail::testing::Command command(as_owner(std::move(arguments)));
        command.unset_environment = {"DISPLAY"};
        command.set_environment = environment();
        return linetrail::testing::run(command, 30s);
    }
    // A binary PPM (P6, 8 bits a channel), as grim writes it.
    static std::optional<Capture> capture_of_ppm(const std::string& ppm) {
        std::istringstream in(ppm);
        std::string magic;
        int width = 0;
        int height = 0;
        int largest = 0;
        if (!(in >> magic >> width >> height >> largest) || magic != "P6" || largest != 255) {
            return std::nullopt;
        }
        const auto at = static_cast<std::size_t>(in.tellg()) + 1;  // one blank after the header
        if (ppm.size() < at + static_cast<std::size_t>(width) * height * 3) {
            return std::nullopt;
        }
        Capture capture{width, height, {}};
        for (std::size_t i = 0; i < static_cast<std::size_t>(width) * height; ++i) {
            const auto byte = [&](std::size_t k) {
                return static_cast<std::uint32_t>(static_cast<unsigned char>(ppm[at + 3 * i + k]));
            };
            capture.pixels.push_back((byte(0) << 16U) | (byte(1) << 8U) | byte(2));
        }
        return capture;
    }

    Owner owner_;
    linetrail::testing::ScratchFolder scratch_;
    std::unique_ptr<linetrail::testing::Child> sway_;
    std::string wayland_;
    std::string ipc_;
};

bool near_phosphor(std::uint32_t pixel) {
    const auto r = static_cast<int>((pixel >> 16U) & 0xFFU);
    const auto g = static_cast<int>((pixel >> 8U) & 0xFFU);
    const auto b = static_cast<int>(pixel & 0xFFU);
    return g > 150 && r < 150 && b < 180;  // green phosphor: 0x33ff66
}

// Waits until the terminal's window shows a lit dot of the picture: the run has
// drawn its first frame, so what the test does next comes during the run.
bool picture_shown(Screen& screen) {
    const auto end = std::chrono::steady_clock::now() + 120s;
    while (std::chrono::steady_clock::now() < end) {
        if (const auto capture = screen.capture();
            capture && std::any_of(capture->pixels.begin(), capture->pixels.end(), near_phosphor)) {
            return true;
        }
        std::this_thread::sleep_for(100ms);
    }
    return false;
}

struct Rect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// The terminal's background: its window's commonest colour (the picture takes less
// than half of it; scroll bars, tool bars and frames far less).
std::uint32_t background_of(const Capture& capture) {
    std::unordered_map<std::uint32_t, int> counts;
    std::pair<std::uint32_t, int> commonest{0, 0};
    for (const std::uint32_t pixel : capture.pixels) {
        const int count = ++counts[pixel];
        if (count > commonest.second) {
            commonest = {pixel, count};
        }
    }
    return commonest.first;
}

// The rows and columns in which most pixels are not the background's.
Rect picture_rect(const Capture& capture) {
    const std::uint32_t background = background_of(capture);
    const auto busy = [&](int x, int y) { return capture.at(x, y) != background; };
    // The longest run of rows (a tool bar's are apart from it).
    Rect rect{capture.width, 0, 0, 0};
    int run = 0;
    for (int y = 0; y < capture.height; ++y) {
        int n = 0;
        for (int x = 0; x < capture.width; ++x) {
            n += busy(x, y) ? 1 : 0;
        }
        run = n > capture.width / 3 ? run + 1 : 0;
        if (run > rect.height) {
            rect.y = y - run + 1;
            rect.height = run;
        }
    }
    if (rect.height == 0) {
        return {};
    }
    int right = -1;
    for (int x = 0; x < capture.width; ++x) {
        int n = 0;
        for (int y = rect.y; y < rect.y + rect.height; ++y) {
            n += busy(x, y) ? 1 : 0;
        }
        if (n > rect.height / 2) {
            rect.x = std::min(rect.x, x);
            right = x;
        }
    }
    rect.width = right - rect.x + 1;
    return rect;
}

// How the picture is drawn.
enum class Picture : std::uint8_t { Text, Sixel, Kitty };

// The final screen as the display draws it in a picture of `size` pixels: symbols fill
// it; an image is drawn at the largest whole multiple of the screen's rows that fits
// when that is at least 3/4 of the height that fills it, else at that height (a sixel
// image's rounded down to whole sixels), centred, black around it.
LitMap expected_picture(graphics::Size size, Picture picture) {
    const graphics::Framebuffer screen = linetrail::testing::run_demo(CLOCK).screen;
    LitMap expected;
    if (picture == Picture::Text) {
        LitResampler().resample(screen, size, expected);
        return expected;
    }
    constexpr int ROWS = graphics::Framebuffer::HEIGHT;
    graphics::Rect fitted = monitor::fit_picture_rect(size, monitor::Aspect::Monitor);
    const int multiple = fitted.height / ROWS;
    if (multiple > 0 && 4 * multiple * ROWS >= 3 * fitted.height) {
        fitted = monitor::fit_picture_rect({size.width, multiple * ROWS}, monitor::Aspect::Monitor);
    } else if (picture == Picture::Sixel) {
        fitted = monitor::fit_picture_rect({size.width, fitted.height / 6 * 6},
                                           monitor::Aspect::Monitor);
    }
    LitMap drawn;
    LitResampler().resample(screen, fitted.size(), drawn);
    expected.width = size.width;
    expected.height = size.height;
    expected.pixels.assign(
        static_cast<std::size_t>(size.width) * static_cast<std::size_t>(size.height), 0);
    const int left = (size.width - fitted.width) / 2;
    const int top = (size.height - fitted.height) / 2;
    for (int y = 0; y < fitted.height; ++y) {
        std::copy_n(
            drawn.row(y), fitted.width,
            expected.pixels.begin() + static_cast<std::ptrdiff_t>(top + y) * size.width + left);
    }
    return expected;
}

// Empty when the capture shows the final screen by the rule above.
std::string compare(const Capture& capture, Picture picture) {
    const bool image = picture != Picture::Text;
    const Rect rect = picture_rect(capture);
    if (rect.width < 100 || rect.height < 100) {
        return "no picture in the window (" + std::to_string(rect.width) + " x " +
               std::to_string(rect.height) + ")";
    }
    const LitMap expected = expected_picture({rect.width, rect.height}, picture);
    const auto lit = [&](int x, int y) {
        return near_phosphor(capture.at(rect.x + x, rect.y + y));
    };
    std::vector<int> shown(TILES_ACROSS * TILES_DOWN, 0);
    std::vector<int> wanted(TILES_ACROSS * TILES_DOWN, 0);
    int differing = 0;
    for (int y = 0; y < rect.height; ++y) {
        for (int x = 0; x < rect.width; ++x) {
            const int tile =
                (y * TILES_DOWN / rect.height) * TILES_ACROSS + x * TILES_ACROSS / rect.width;
            shown[static_cast<std::size_t>(tile)] += lit(x, y) ? 1 : 0;
            wanted[static_cast<std::size_t>(tile)] += expected.lit(x, y) ? 1 : 0;
            differing += lit(x, y) != expected.lit(x, y) ? 1 : 0;
        }
    }
    // Whether a tile or one next to it has pixels in `counts`.
    const auto near = [](const std::vector<int>& counts, int tx, int ty) {
        for (int y = std::max(ty - 1, 0); y <= std::min(ty + 1, TILES_DOWN - 1); ++y) {
            for (int x = std::max(tx - 1, 0); x <= std::min(tx + 1, TILES_ACROSS - 1); ++x) {
                if (counts[static_cast<std::size_t>(y * TILES_ACROSS + x)] > 0) {
                    return true;
                }
            }
        }
        return false;
    };
    std::ostringstream problems;
    for (int ty = 0; ty < TILES_DOWN; ++ty) {
        for (int tx = 0; tx < TILES_ACROSS; ++tx) {
            const auto at = static_cast<std::size_t>(ty * TILES_ACROSS + tx);
            if (wanted[at] > 0 && !near(shown, tx, ty)) {
                problems << " tile " << tx << "," << ty << " dark";
            }
            if (shown[at] > 0 && !near(wanted, tx, ty)) {
                problems << " tile " << tx << "," << ty << " lit";
            }
        }
    }
    const double mismatch = static_cast<double>(differing) / (rect.width * rect.height);
    if (image && mismatch > LARGEST_IMAGE_MISMATCH) {
        problems << " " << mismatch * 100 << " % of the pixels differ";
    }
    return problems.str();
}

// The bands of text from row `top` to `bottom` in the picture's columns: runs of rows
// with pixels not the background's, between rows with none.
struct Band {
    int top = 0;
    int bottom = 0;  // one past
};
std::vector<Band> text_bands(const Capture& capture, const Rect& columns, int top, int bottom) {
    const std::uint32_t background = background_of(capture);
    std::vector<Band> bands;
    bool inside = false;
    for (int y = top; y < bottom; ++y) {
        bool text = false;
        for (int x = columns.x; x < columns.x + columns.width && !text; ++x) {
            text = capture.at(x, y) != background;
        }
        if (text && !inside) {
            bands.push_back({y, y + 1});
        } else if (text) {
            bands.back().bottom = y + 1;
        }
        inside = text;
    }
    return bands;
}

// Empty when the capture shows the earlier lines right above the picture, one a row,
// and the prompt just below it. Rows are told by the lines' spacing, which their
// bottoms (the digits' baseline) show. All 60 are there, or, when the run found no
// cursor position in time (a loaded machine) and made its room at the bottom, as
// many as the screen has above the picture, from its top row down: the rest went
// into the scrollback. Blank rows between them and the picture are not judged either
// (such a run starts the picture at the bottom), nor what is above them (a tool bar).
std::string lines_around_picture(const Capture& capture) {
    constexpr std::size_t EARLIER = 60;
    const Rect rect = picture_rect(capture);
    const std::vector<Band> above = text_bands(capture, rect, 0, rect.y);
    if (above.size() < 2) {
        return std::to_string(above.size()) + " lines above the picture";
    }
    const int row = above[above.size() - 1].bottom - above[above.size() - 2].bottom;
    // The lines a row apart, up from the picture.
    std::size_t lines = 1;
    while (lines < above.size() && lines < EARLIER &&
           std::abs(above[above.size() - lines].bottom - above[above.size() - lines - 1].bottom -
                    row) <= 2) {
        ++lines;
    }
    std::ostringstream problems;
    const Band& first = above[above.size() - lines];
    if (lines < EARLIER && first.top > row) {
        problems << lines << " lines above the picture, not the 60 written, and room above them;";
    }
    const int below = rect.y + rect.height;
    const std::vector<Band> after = text_bands(capture, rect, below, capture.height);
    if (after.empty() || after.front().top > below + row) {
        problems << " no prompt on the row below the picture;";
    } else if (after.size() > 1) {
        problems << " text below the prompt;";
    } else if (row > 0) {
        // The picture starts on a row's top; the prompt's row starts a whole number
        // of rows below it, and the picture ends above that.
        const int prompt_row = rect.y + (after.front().top - rect.y) / row * row;
        if (below > prompt_row) {
            problems << " the picture reaches " << below - prompt_row
                     << " pixel rows into the prompt's row;";
        }
    }
    return problems.str();
}

struct Emulator {
    const char* name;
    std::vector<std::string> command;  // the shell command follows
    std::vector<std::string> environment;
    Picture picture;
    // The program, the display server and the font it draws text with, which its
    // package does not bring.
    std::vector<linetrail::testing::MachineNeed> needs;
    bool wayland = false;
    // Mid-run: shrunk (the earlier lines go into the scrollback), grown back (the
    // terminal brings them back into view), then through a burst of sizes.
    bool resized = false;
    // The picture's width in pixels, where it is judged: the room's, where the image
    // fills it.
    int picture_width = 0;
};

// gtest names a case by this, instead of a dump of its bytes.
void PrintTo(const Emulator& emulator, std::ostream* out) {
    *out << emulator.name;
}

const linetrail::testing::MachineNeed XVFB{"Xvfb", "xvfb"};
// xterm's default font, "fixed" at 6x13 in ISO 10646: the one with Braille.
const linetrail::testing::MachineNeed XTERM_FONT{"/usr/share/fonts/X11/misc/6x13.pcf.gz",
                                                 "xfonts-base"};
// The monospace font the others find through fontconfig, Braille included.
const linetrail::testing::MachineNeed MONOSPACE_FONT{
    "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf", "fonts-dejavu-core"};
const linetrail::testing::MachineNeed SWAY{"sway", "sway"};
const linetrail::testing::MachineNeed GRIM{"grim", "grim"};
const linetrail::testing::MachineNeed SETPRIV{"setpriv", "util-linux"};

constexpr int WIDTH = 560;    // the window's pixels: 60 to 90 columns
constexpr int HEIGHT = 1900;  // room for the 60 lines, the picture and the prompt

class TerminalEmulator : public ::testing::TestWithParam<Emulator> {};

TEST_P(TerminalEmulator, ShowsTheFinalScreenBelowTheEarlierLinesAndAbovePrompt) {
    const Emulator& emulator = GetParam();
    if (const std::string missing = linetrail::testing::missing_from_machine(emulator.needs);
        !missing.empty()) {
        GTEST_FAIL() << missing;
    }
    std::unique_ptr<Screen> screen;
    if (emulator.wayland) {
        screen = std::make_unique<SwayScreen>(WIDTH, HEIGHT);
    } else {
        screen = std::make_unique<XScreen>();
    }
    const linetrail::testing::ScratchFolder scratch;
    // The terminal may run as another user (sway's): it writes the status here.
    std::filesystem::permissions(scratch.path(), std::filesystem::perms::all);
    const std::string status = (scratch / "status").string();
    const std::string printed = (scratch / "printed").string();
    std::vector<std::string> arguments = emulator.command;
    // Light background, dark text: where the picture is, is told by its black. Nothing
    // is written before the window has its full height (a compositor may give the
    // terminal its size a moment after it starts), so no line starts in the scrollback.
    arguments.insert(
        arguments.end(),
        {"sh", "-c",
         "until [ \"$(stty size | cut -d' ' -f1)\" -gt 70 ]; do sleep 0.1; done; "
         "printf '\\033]11;#ffffff\\007\\033]10;#000000\\007'; seq 1 60; : > " +
             printed + "; " + std::string(LINETRAIL_HOST_EXE) + " --display terminal --clock " +
             std::to_string(CLOCK) + " --speed " + (emulator.resized ? "100" : "3000") +
             " --phosphor green; echo $? > " + status + "; printf 'STATUS$ '; sleep 120"});
    linetrail::testing::Command command(screen->as_owner(arguments));
    command.unset_environment = {"DISPLAY", "WAYLAND_DISPLAY"};
    command.set_environment = screen->environment();
    command.set_environment.insert(command.set_environment.end(), emulator.environment.begin(),
                                   emulator.environment.end());
    command.set_environment.emplace_back("LANG=C.UTF-8");
    if (emulator.command.front() == "konsole") {
        // Konsole keeps its window's last size for each screen size in its configuration,
        // where it outweighs the rows and columns asked for in the next run (after a
        // resized one, 70 columns instead of 80), and runs side by side would race for
        // it: each run has a configuration of its own.
        command.set_environment.push_back("XDG_CONFIG_HOME=" + (scratch / "config").string());
    }
    command.stdout_stream = linetrail::testing::Stream::null();
    command.stderr_stream = linetrail::testing::Stream::null();
    linetrail::testing::Child terminal(command);

    if (emulator.resized) {
        // The run lasts some 20 s at its speed: the sizes all come during it, after the
        // earlier lines are written and the run has drawn (a loaded machine may take
        // seconds to start the terminal, its shell and the run).
        ASSERT_TRUE(written_in_time(printed)) << "the shell did not write the earlier lines";
        ASSERT_TRUE(picture_shown(*screen)) << "the run drew nothing";
        screen->resize(WIDTH, HEIGHT / 5);
        std::this_thread::sleep_for(500ms);
        screen->resize(WIDTH, HEIGHT);
        std::this_thread::sleep_for(500ms);
        for (int i = 0; i < 12; ++i) {
            screen->resize(WIDTH - 40 * (i % 3), HEIGHT / (2 + i % 4));
            std::this_thread::sleep_for(250ms);
        }
        screen->resize(WIDTH, HEIGHT);
    }
    const std::optional<std::string> ended = status_when_ended(status);
    ASSERT_TRUE(ended.has_value()) << "the run did not end";
    EXPECT_EQ(*ended, "0");
    // The final frame is written before the status; give the terminal a moment to
    // draw it, and compare until it does.
    std::string differences = "no window";
    for (int attempt = 0; attempt < 60 && !differences.empty(); ++attempt) {
        std::this_thread::sleep_for(500ms);
        if (const auto capture = screen->capture()) {
            // Resized, the picture may keep marks of the sizes it passed through, which
            // are not judged here; the lines around it are.
            differences = (emulator.resized ? "" : compare(*capture, emulator.picture)) +
                          lines_around_picture(*capture);
            if (const int width = picture_rect(*capture).width;
                emulator.picture_width > 0 && width != emulator.picture_width) {
                differences += " the picture is " + std::to_string(width) + " pixels wide, not " +
                               std::to_string(emulator.picture_width) + ";";
            }
        }
    }
    EXPECT_EQ(differences, "");
}

// A printed history's first and last lines, numbered, and how many between.
std::string history_summary(const std::string& printed) {
    constexpr std::size_t SHOWN = 70;
    std::vector<std::string> lines;
    std::istringstream in(printed);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    std::ostringstream summary;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i < SHOWN || i + SHOWN >= lines.size()) {
            summary << i << ": " << lines[i] << "\n";
        } else if (i == SHOWN) {
            summary << "... " << lines.size() - 2 * SHOWN << " lines ...\n";
        }
    }
    return summary.str();
}

// Shrunk (the earlier lines go into the scrollback), grown back (xterm brings them back
// into view), then through a burst of sizes, mid-run: xterm prints its whole history
// (the scrollback and the screen) at the end, and all 60 earlier lines are in it.
TEST(TerminalEmulatorResized, XtermKeepsTheEarlierLines) {
    if (const std::string missing =
            linetrail::testing::missing_from_machine({{"xterm", "xterm"}, XVFB, XTERM_FONT});
        !missing.empty()) {
        GTEST_FAIL() << missing;
    }
    XScreen screen;
    const linetrail::testing::ScratchFolder scratch;
    const std::string status = (scratch / "status").string();
    const std::string history = (scratch / "history").string();
    const std::string printed = (scratch / "printed").string();
    std::string shell = "seq 1 60; : > " + printed + "; ";
    shell += LINETRAIL_HOST_EXE;
    shell += " --display terminal --clock " + std::to_string(CLOCK);
    shell += " --speed 100 --phosphor green; echo $? > " + status + ".part; ";
    // Media copy: print everything, as the printer command above takes it.
    shell +=
        "echo history-ends; printf '\\033[?11i'; mv " + status + ".part " + status + "; sleep 120";
    linetrail::testing::Command command(
        {"xterm", "-geometry", "80x140+0+0", "-xrm", "XTerm*saveLines: 1000", "-xrm",
         "XTerm*printAttributes: 0", "-xrm", "XTerm*printerCommand: cat > " + history, "-e", "sh",
         "-c", shell});
    command.unset_environment = {"DISPLAY", "WAYLAND_DISPLAY"};
    command.set_environment = screen.environment();
    command.set_environment.emplace_back("LANG=C.UTF-8");
    command.stdout_stream = linetrail::testing::Stream::null();
    command.stderr_stream = linetrail::testing::Stream::null();
    linetrail::testing::Child terminal(command);
    // The sizes come during the run, after the earlier lines are written and the run
    // has drawn: a loaded machine may take seconds to start xterm, its shell and the
    // run, and a fixed wait let the burst come before any of them.
    ASSERT_TRUE(written_in_time(printed)) << "the shell did not write the earlier lines";
    ASSERT_TRUE(picture_shown(screen)) << "the run drew nothing";
    screen.resize(480, 300);
    std::this_thread::sleep_for(500ms);
    screen.resize(480, 1800);
    std::this_thread::sleep_for(500ms);
    // Faster than a frame comes: frames written for one size land after the terminal
    // has taken the next.
    for (int i = 0; i < 12; ++i) {
        screen.resize(480 - 40 * (i % 3), 1800 / (2 + i % 4));
        std::this_thread::sleep_for(50ms);
    }
    screen.resize(480, 1800);
    const std::optional<std::string> ended = status_when_ended(status);
    ASSERT_TRUE(ended.has_value()) << "the run did not end";
    EXPECT_EQ(*ended, "0");
    // xterm runs the printer command once the run has ended: the history is whole once
    // the line written last is in it.
    std::string printed_history;
    for (int attempt = 0;
         attempt < 120 && printed_history.find("history-ends") == std::string::npos; ++attempt) {
        std::this_thread::sleep_for(500ms);
        printed_history = linetrail::testing::read_file(history);
    }
    ASSERT_NE(printed_history.find("history-ends"), std::string::npos)
        << "xterm printed no whole history:\n"
        << history_summary(printed_history);
    std::istringstream lines(printed_history);
    std::ostringstream missing;
    std::vector<bool> seen(61, false);
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line.size() <= 2 &&
            line.find_first_not_of("0123456789") == std::string::npos) {
            seen[static_cast<std::size_t>(std::stoi(line)) % 61] = true;
        }
    }
    for (int n = 1; n <= 60; ++n) {
        if (!seen[static_cast<std::size_t>(n)]) {
            missing << " " << n;
        }
    }
    EXPECT_EQ(missing.str(), "") << "earlier lines lost; the history xterm printed:\n"
                                 << history_summary(printed_history);
}

INSTANTIATE_TEST_SUITE_P(
    Emulators, TerminalEmulator,
    ::testing::Values(
        Emulator{"xterm_vt340",
                 {"xterm", "-geometry", "80x140+0+0", "-ti", "vt340", "-e"},
                 {},
                 Picture::Sixel,
                 {{"xterm", "xterm"}, XVFB, XTERM_FONT}},
        // 120 columns of 6 pixels: the 540 rows that fill them are too few for twice the
        // screen's 348, and once would be 64 % of them, so the image fills the width.
        Emulator{"xterm_vt340_fill",
                 {"xterm", "-geometry", "120x140+0+0", "-ti", "vt340", "-e"},
                 {},
                 Picture::Sixel,
                 {{"xterm", "xterm"}, XVFB, XTERM_FONT},
                 false,
                 false,
                 720},
        Emulator{"xterm",
                 {"xterm", "-geometry", "80x140+0+0", "-e"},
                 {},
                 Picture::Text,
                 {{"xterm", "xterm"}, XVFB, XTERM_FONT}},
        Emulator{"mlterm",
                 {"mlterm", "-g", "80x100+0+0", "--sb=false", "-e"},
                 {},
                 Picture::Sixel,
                 {{"mlterm", "mlterm"}, XVFB, MONOSPACE_FONT}},
        Emulator{"kitty",
                 {"kitty", "-o", "remember_window_size=no", "-o", "initial_window_width=560", "-o",
                  "initial_window_height=1900"},
                 {"LIBGL_ALWAYS_SOFTWARE=1"},
                 Picture::Kitty,
                 {{"kitty", "kitty"}, XVFB, MONOSPACE_FONT}},
        // Konsole answers as having sixels (and kitty's, which it shows only in part):
        // its images too must land whole in the picture's rows and leave nothing over
        // the earlier lines or the prompt. 80 columns of 8 pixels: once the screen's rows
        // would be 72 % of the 480 that fill them.
        Emulator{"konsole",
                 {"konsole", "--hide-menubar", "--hide-tabbar", "-p", "TerminalColumns=80", "-p",
                  "TerminalRows=110", "-p", "ScrollBarPosition=2", "-e"},
                 {},
                 Picture::Sixel,
                 {{"konsole", "konsole"}, XVFB, MONOSPACE_FONT},
                 false,
                 false,
                 640},
        Emulator{"alacritty",
                 {"alacritty", "-o", "window.dimensions.columns=80", "-o",
                  "window.dimensions.lines=110", "-e"},
                 {"LIBGL_ALWAYS_SOFTWARE=1"},
                 Picture::Text,
                 {{"alacritty", "alacritty"}, XVFB, MONOSPACE_FONT}},
        Emulator{"st",
                 {"st", "-g", "80x120+0+0", "-e"},
                 {},
                 Picture::Text,
                 {{"st", "stterm"}, XVFB, MONOSPACE_FONT}},
        Emulator{"vte",
                 {"xfce4-terminal", "--disable-server", "--hide-menubar", "--hide-toolbar",
                  "--hide-scrollbar", "--geometry", "80x110+0+0", "-x"},
                 {},
                 Picture::Text,
                 {{"xfce4-terminal", "xfce4-terminal"}, XVFB, MONOSPACE_FONT}},
        // VTE rewraps a row of symbols wider than the window into more rows as it
        // narrows (and joins them again as it widens): the display erases the old
        // picture's rows where the rewrapping took them.
        Emulator{"vte_resized",
                 {"xfce4-terminal", "--disable-server", "--hide-menubar", "--hide-toolbar",
                  "--hide-scrollbar", "--geometry", "80x110+0+0", "-x"},
                 {},
                 Picture::Text,
                 {{"xfce4-terminal", "xfce4-terminal"}, XVFB, MONOSPACE_FONT},
                 false,
                 true},
        Emulator{"foot",
                 {"foot"},
                 {},
                 Picture::Sixel,
                 {{"foot", "foot"}, SWAY, GRIM, SETPRIV, MONOSPACE_FONT},
                 true},
        Emulator{"foot_resized",
                 {"foot"},
                 {},
                 Picture::Sixel,
                 {{"foot", "foot"}, SWAY, GRIM, SETPRIV, MONOSPACE_FONT},
                 true,
                 true}),
    [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace linetrail::terminal
