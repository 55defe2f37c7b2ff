#include "display/terminal_display.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string_view>

namespace linetrail::display {
namespace {

// Each Braille cell holds 2 x 4 dots; chafa matches symbols on 8 x 8 pixel cells, so
// every dot is handed over as a solid 4 x 2 block and is matched exactly.
constexpr int DOTS_ACROSS = 2;
constexpr int DOTS_DOWN = 4;
constexpr int CELL_PIXELS = 8;
constexpr double USUAL_CELL_ASPECT = 0.5;  // when the terminal does not give pixel sizes

constexpr std::string_view BEGIN_SYNCHRONIZED = "\x1b[?2026h";
constexpr std::string_view END_SYNCHRONIZED = "\x1b[?2026l";
constexpr std::string_view HIDE_CURSOR = "\x1b[?25l";
constexpr std::string_view SHOW_CURSOR = "\x1b[?25h";
constexpr std::string_view RESET_ATTRIBUTES = "\x1b[0m";
constexpr std::string_view HOME = "\x1b[H";
constexpr std::string_view CLEAR_SCREEN = "\x1b[2J";
constexpr std::string_view DELETE_KITTY_IMAGES = "\x1b_Ga=d,q=2\x1b\\";
constexpr std::string_view CANCEL_SEQUENCE = "\x18";  // ends any sequence cut off midway

struct TermSize {
    CellGrid cells{80, 24};
    int cell_width = 0;
    int cell_height = 0;
};

TermSize query_size(int fd) {
    TermSize size;
    winsize window{};
    if (::ioctl(fd, TIOCGWINSZ, &window) == 0 && window.ws_col > 0 && window.ws_row > 0) {
        size.cells = {window.ws_col, window.ws_row};
        if (window.ws_xpixel > 0 && window.ws_ypixel > 0) {
            size.cell_width = window.ws_xpixel / window.ws_col;
            size.cell_height = window.ws_ypixel / window.ws_row;
        }
    }
    return size;
}

// The value of `name` in an environment of NAME=value entries, or null.
const char* environment_value(char** environment, std::string_view name) {
    for (char** entry = environment; entry != nullptr && *entry != nullptr; ++entry) {
        const std::string_view text(*entry);
        if (text.size() > name.size() && text.starts_with(name) && text[name.size()] == '=') {
            return *entry + name.size() + 1;
        }
    }
    return nullptr;
}

bool cursor_addressable(char** environment) {
    const char* term = environment_value(environment, "TERM");
    return term != nullptr && *term != '\0' && std::string_view(term) != "dumb";
}

ChafaTermInfo* term_info_for(const ChafaLibrary& chafa, char** environment) {
    ChafaTermDb* db = chafa->term_db_get_default();
    return cursor_addressable(environment) ? chafa->term_db_detect(db, environment)
                                           : chafa->term_db_get_fallback_info(db);
}

TerminalTraits traits_of(const ChafaLibrary& chafa, int fd, char** environment,
                         ChafaTermInfo* info) {
    TerminalTraits traits;
    const TermSize size = query_size(fd);
    traits.size = size.cells;
    traits.cell_width = size.cell_width;
    traits.cell_height = size.cell_height;
    if (!cursor_addressable(environment)) {
        traits.mode = TerminalMode::Plain;
        traits.canvas_mode = CHAFA_CANVAS_MODE_FGBG;
        return traits;
    }
    const auto has = [&chafa, info](ChafaTermSeq sequence) {
        return chafa->term_info_have_seq(info, sequence) != FALSE;
    };
    const bool pixel_sizes = size.cell_width > 0 && size.cell_height > 0;
    if (pixel_sizes && has(CHAFA_TERM_SEQ_BEGIN_KITTY_IMMEDIATE_IMAGE_V1)) {
        traits.mode = TerminalMode::Kitty;
    } else if (pixel_sizes && has(CHAFA_TERM_SEQ_BEGIN_SIXELS) && has(CHAFA_TERM_SEQ_END_SIXELS)) {
        traits.mode = TerminalMode::Sixels;
    } else {
        traits.mode = TerminalMode::Symbols;
    }
    if (has(CHAFA_TERM_SEQ_SET_COLOR_FG_DIRECT)) {
        traits.canvas_mode = CHAFA_CANVAS_MODE_TRUECOLOR;
    } else if (has(CHAFA_TERM_SEQ_SET_COLOR_FG_256)) {
        traits.canvas_mode = CHAFA_CANVAS_MODE_INDEXED_240;
    } else if (has(CHAFA_TERM_SEQ_SET_COLOR_FG_16)) {
        traits.canvas_mode = CHAFA_CANVAS_MODE_INDEXED_16;
    } else {
        traits.canvas_mode = CHAFA_CANVAS_MODE_FGBG;
    }
    return traits;
}

guint32 packed(monitor::Rgb colour) {
    return (guint32{colour.r} << 16U) | (guint32{colour.g} << 8U) | guint32{colour.b};
}

bool image_mode(TerminalMode mode) {
    return mode == TerminalMode::Kitty || mode == TerminalMode::Sixels;
}

}  // namespace

TerminalDisplay::TerminalDisplay(int fd, const DisplaySettings& settings, char** environment)
    : fd_(fd),
      settings_(settings),
      term_info_(term_info_for(chafa_, environment), ChafaDeleter{&chafa_.functions()}),
      symbols_(chafa_->symbol_map_new(), ChafaDeleter{&chafa_.functions()}),
      canvas_(nullptr, ChafaDeleter{&chafa_.functions()}) {
    traits_ = traits_of(chafa_, fd, environment, term_info_.get());
    // A frame is a few milliseconds of work: chafa's worker threads, started afresh for
    // every frame, cost more in the kernel than they save.
    chafa_->set_n_threads(1);
    // Braille alone: 2 x 4 dots a cell is the finest grid symbols give for thin lines.
    chafa_->symbol_map_add_by_tags(symbols_.get(), CHAFA_SYMBOL_TAG_BRAILLE);
    if (traits_.mode != TerminalMode::Plain) {
        restore_ = std::make_unique<TerminalRestore>(fd_, restore_text(true));
    }
}

TerminalDisplay::~TerminalDisplay() {
    if (!finished_ && restore_) {
        write_out(restore_text(true));
    }
}

void TerminalDisplay::refit() {
    const TermSize size = query_size(fd_);
    const CellGrid room{size.cells.columns, std::max(size.cells.rows - 1, 1)};
    if (canvas_ && drawn_room_ == room) {
        return;
    }
    traits_.size = size.cells;
    const bool pixels = image_mode(traits_.mode);
    if (pixels) {
        traits_.cell_width = std::max(size.cell_width, 1);
        traits_.cell_height = std::max(size.cell_height, 1);
    }
    const double cell_aspect = size.cell_width > 0 && size.cell_height > 0
                                   ? static_cast<double>(size.cell_width) / size.cell_height
                                   : USUAL_CELL_ASPECT;
    picture_ = fit_picture(room, cell_aspect, settings_.aspect);
    drawn_room_ = room;

    const std::unique_ptr<ChafaCanvasConfig, ChafaDeleter> owned_config(
        chafa_->canvas_config_new(), ChafaDeleter{&chafa_.functions()});
    ChafaCanvasConfig* config = owned_config.get();
    chafa_->canvas_config_set_geometry(config, picture_.columns, picture_.rows);
    chafa_->canvas_config_set_canvas_mode(config, traits_.canvas_mode);
    chafa_->canvas_config_set_pixel_mode(
        config, traits_.mode == TerminalMode::Kitty    ? CHAFA_PIXEL_MODE_KITTY
                : traits_.mode == TerminalMode::Sixels ? CHAFA_PIXEL_MODE_SIXELS
                                                       : CHAFA_PIXEL_MODE_SYMBOLS);
    if (pixels) {
        chafa_->canvas_config_set_cell_geometry(config, traits_.cell_width, traits_.cell_height);
    }
    chafa_->canvas_config_set_symbol_map(config, symbols_.get());
    // Foreground only: every dot is then matched exactly and drawn in the phosphor's
    // own colour, on the terminal's background, rather than blended into cell colours.
    chafa_->canvas_config_set_fg_only_enabled(config, pixels ? FALSE : TRUE);
    chafa_->canvas_config_set_fg_color(config, packed(monitor::lit_colour(settings_.phosphor)));
    chafa_->canvas_config_set_bg_color(config, packed(monitor::BLACK));
    chafa_->canvas_config_set_dither_mode(config, CHAFA_DITHER_MODE_NONE);
    chafa_->canvas_config_set_preprocessing_enabled(config, FALSE);
    // The lightest symbol search still finds the exact pattern of solid dot blocks.
    chafa_->canvas_config_set_work_factor(config, 0.0F);
    canvas_.reset(chafa_->canvas_new(config));
    if (restore_) {
        restore_->set_restore_text(restore_text(true));
    }
}

void TerminalDisplay::render(const graphics::Framebuffer& screen, std::string& out) {
    const monitor::Rgb lit = monitor::lit_colour(settings_.phosphor);
    const bool pixels = image_mode(traits_.mode);
    const int width = picture_.columns * (pixels ? traits_.cell_width : CELL_PIXELS);
    const int height = picture_.rows * (pixels ? traits_.cell_height : CELL_PIXELS);
    const int block_x = pixels ? 1 : CELL_PIXELS / DOTS_ACROSS;
    const int block_y = pixels ? 1 : CELL_PIXELS / DOTS_DOWN;
    resample_lit(screen, width / block_x, height / block_y, lit_);
    rgba_.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    std::uint8_t* pixel = rgba_.data();
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const monitor::Rgb colour = lit_.lit(x / block_x, y / block_y) ? lit : monitor::BLACK;
            *pixel++ = colour.r;
            *pixel++ = colour.g;
            *pixel++ = colour.b;
            *pixel++ = 0xFF;
        }
    }
    chafa_->canvas_draw_all_pixels(canvas_.get(), CHAFA_PIXEL_RGBA8_UNASSOCIATED, rgba_.data(),
                                   width, height, width * 4);
    const std::unique_ptr<GString, ChafaDeleter> printed(
        chafa_->canvas_print(canvas_.get(), term_info_.get()), ChafaDeleter{&chafa_.functions()});
    out.append(printed->str, printed->len);
}

void TerminalDisplay::present(const graphics::Framebuffer& screen) {
    if (traits_.mode == TerminalMode::Plain) {
        return;  // no cursor to move: only the final picture is written
    }
    const auto started = std::chrono::steady_clock::now();
    const bool first = !canvas_;
    const auto room_before = drawn_room_;
    refit();
    frame_.clear();
    frame_.append(BEGIN_SYNCHRONIZED);
    if (first || drawn_room_ != room_before) {
        frame_.append(HIDE_CURSOR).append(HOME).append(CLEAR_SCREEN);
    }
    if (traits_.mode == TerminalMode::Kitty) {
        frame_.append(DELETE_KITTY_IMAGES);
    }
    frame_.append(HOME);
    render(screen, frame_);
    frame_.append(END_SYNCHRONIZED);
    write_out(frame_);
    frame_cost_ = std::chrono::steady_clock::now() - started;
}

void TerminalDisplay::finish(const graphics::Framebuffer& screen) {
    if (traits_.mode == TerminalMode::Plain) {
        refit();
        frame_.clear();
        render(screen, frame_);
        frame_.push_back('\n');
        write_out(frame_);
    } else {
        present(screen);
        write_out(restore_text(false));
    }
    finished_ = true;
    restore_.reset();
}

std::string TerminalDisplay::restore_text(bool cancel_sequence) const {
    std::string text;
    if (cancel_sequence) {
        text.append(CANCEL_SEQUENCE);
    }
    text.append(END_SYNCHRONIZED).append(RESET_ATTRIBUTES).append(SHOW_CURSOR);
    if (canvas_) {
        // The line below the picture, where the prompt comes back.
        text.append("\x1b[").append(std::to_string(picture_.rows + 1)).append(";1H");
    }
    return text;
}

void TerminalDisplay::write_out(const std::string& text) const {
    const char* data = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        const ssize_t written = ::write(fd_, data, left);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return;  // the terminal is gone; nothing useful is left to do with it
        }
        data += written;
        left -= static_cast<std::size_t>(written);
    }
}

}  // namespace linetrail::display
