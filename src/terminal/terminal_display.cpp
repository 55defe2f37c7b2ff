#include "terminal/terminal_display.h"

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <clocale>
#include <cstdint>
#include <string_view>
#include <utility>

#include "graphics/frame_diff.h"
#include "posix/write_all.h"
#include "terminal/chafa_library.h"
#include "terminal/changed_bands.h"
#include "terminal/kitty_encoder.h"
#include "terminal/sixel_encoder.h"

namespace linetrail::terminal {

using display::DisplayClosed;
using display::graphics_request_named;
using display::TerminalKeys;
namespace {

constexpr std::string_view BEGIN_SYNCHRONIZED = "\x1b[?2026h";
constexpr std::string_view END_SYNCHRONIZED = "\x1b[?2026l";
constexpr std::string_view HIDE_CURSOR = "\x1b[?25l";
constexpr std::string_view SHOW_CURSOR = "\x1b[?25h";
constexpr std::string_view RESET_ATTRIBUTES = "\x1b[m";
constexpr std::string_view ERASE_BELOW = "\x1b[J";
// Autowrap off while the picture is drawn: a frame written for a width the terminal
// has since left then stays on the rows it was meant for, clipped, instead of running
// on into the next and joining them into one line that a rewrapping terminal would
// rewrap as one.
constexpr std::string_view AUTOWRAP_OFF = "\x1b[?7l";
constexpr std::string_view AUTOWRAP_ON = "\x1b[?7h";
// The most lines of ours above the picture remembered: a terminal that brings more
// back into view than a few screens of them is rare, and a resize storm must not grow
// the list without end.
constexpr std::size_t OWNED_LINES_KEPT =
    4 * static_cast<std::size_t>(TerminalDisplay::LARGEST_PICTURE.rows);
// The cursor position report, then the primary device attributes, which every
// terminal answers, so that the wait ends as soon as the report can have come.
constexpr std::string_view CURSOR_QUERY = "\x1b[6n\x1b[c";
constexpr double USUAL_CELL_ASPECT = 0.5;  // when the terminal does not give pixel sizes
constexpr std::string_view GRAPHICS_VARIABLE = "LINETRAIL_TERMINAL_GRAPHICS";
// Two changed rectangles of the screen are resampled (and, in kitty, sent) as one when
// their union holds at most this many pixels of the image more than the two: about
// what another costs in a kitty edit's own bytes and in setting up its encoding.
constexpr std::int64_t CHANGE_JOIN_COST = 8000;

KernelSize kernel_size(int fd) {
    KernelSize size;
    winsize window{};
    if (::ioctl(fd, TIOCGWINSZ, &window) == 0 && window.ws_col > 0 && window.ws_row > 0) {
        size.cells = {window.ws_col, window.ws_row};
        size.pixels = {window.ws_xpixel, window.ws_ypixel};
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

std::string_view value_or_empty(char** environment, std::string_view name) {
    const char* value = environment_value(environment, name);
    return value != nullptr ? value : "";
}

// Whether the locale the environment names (LC_ALL, else LC_CTYPE, else LANG) encodes
// text as UTF-8. The process's own locale is not changed.
bool utf8_locale(char** environment) {
    std::string name;
    for (const std::string_view variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        name = value_or_empty(environment, variable);
        if (!name.empty()) {
            break;
        }
    }
    if (name.empty()) {
        return false;  // the C locale: ASCII
    }
    const locale_t locale =
        ::newlocale(LC_CTYPE_MASK, name.c_str(), static_cast<locale_t>(nullptr));
    if (locale == static_cast<locale_t>(nullptr)) {
        return false;
    }
    const std::string_view codeset = ::nl_langinfo_l(CODESET, locale);
    const bool utf8 = codeset == "UTF-8" || codeset == "utf8";
    ::freelocale(locale);
    return utf8;
}

std::string cursor_to(int row, int column) {
    return "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H";
}

// The nearest of the 256-colour palette's 6 x 6 x 6 cube.
int cube_index(monitor::Rgb colour) {
    constexpr std::array<int, 6> LEVELS{0, 95, 135, 175, 215, 255};
    const auto level = [&LEVELS](std::uint8_t v) {
        int best = 0;
        for (int i = 1; i < 6; ++i) {
            if (std::abs(LEVELS[static_cast<std::size_t>(i)] - v) <
                std::abs(LEVELS[static_cast<std::size_t>(best)] - v)) {
                best = i;
            }
        }
        return best;
    };
    return 16 + 36 * level(colour.r) + 6 * level(colour.g) + level(colour.b);
}

// The attributes every cell of a picture of text is written in.
std::string picture_colours(TerminalColours colours, monitor::Rgb lit,
                            std::optional<bool> light_background) {
    switch (colours) {
        case TerminalColours::Direct:
            return "\x1b[0;38;2;" + std::to_string(lit.r) + ";" + std::to_string(lit.g) + ";" +
                   std::to_string(lit.b) + ";48;2;0;0;0m";
        case TerminalColours::Indexed256:
            return "\x1b[0;38;5;" + std::to_string(cube_index(lit)) + ";48;5;16m";
        case TerminalColours::Indexed16: {
            // Bold brightens the eight colours where there are no more.
            const int colour =
                (lit.r > 127 ? 1 : 0) | (lit.g > 127 ? 2 : 0) | (lit.b > 127 ? 4 : 0);
            return "\x1b[0;1;" + std::to_string(30 + colour) + ";40m";
        }
        case TerminalColours::Default:
            break;
    }
    // No colours: the terminal's own, reversed on a light background so that the
    // picture stays light on dark.
    return light_background.value_or(false) ? "\x1b[0;7m" : "\x1b[0m";
}

}  // namespace

TerminalHints terminal_hints(const ChafaLibrary& chafa, char** environment,
                             std::optional<GraphicsRequest> request) {
    TerminalHints hints;
    const std::string_view term = value_or_empty(environment, "TERM");
    hints.cursor_addressable = !term.empty() && term != "dumb";
    hints.linux_console = term == "linux" || term.starts_with("linux-");
    hints.utf8 = utf8_locale(environment);
    if (!request) {
        request = graphics_request_named(value_or_empty(environment, GRAPHICS_VARIABLE));
    }
    hints.request = request.value_or(GraphicsRequest::Auto);
    if (!hints.cursor_addressable) {
        hints.colours = TerminalColours::Default;
        return hints;
    }
    ChafaTermInfo* info = chafa->term_db_detect(chafa->term_db_get_default(), environment);
    const auto has = [&chafa, info](ChafaTermSeq sequence) {
        return chafa->term_info_have_seq(info, sequence) != FALSE;
    };
    hints.kitty = has(CHAFA_TERM_SEQ_BEGIN_KITTY_IMMEDIATE_IMAGE_V1);
    hints.sixel = has(CHAFA_TERM_SEQ_BEGIN_SIXELS) && has(CHAFA_TERM_SEQ_END_SIXELS);
    if (has(CHAFA_TERM_SEQ_SET_COLOR_FG_DIRECT)) {
        hints.colours = TerminalColours::Direct;
    } else if (has(CHAFA_TERM_SEQ_SET_COLOR_FG_256)) {
        hints.colours = TerminalColours::Indexed256;
    } else if (has(CHAFA_TERM_SEQ_SET_COLOR_FG_16)) {
        hints.colours = TerminalColours::Indexed16;
    } else {
        hints.colours = TerminalColours::Default;
    }
    chafa->term_info_unref(info);
    return hints;
}

TerminalDisplay::InputFd::~InputFd() {
    reset(-1);
}

void TerminalDisplay::InputFd::reset(int fd) {
    if (fd_ >= 0) {
        (void)::close(fd_);
    }
    fd_ = fd;
}

TerminalDisplay::TerminalDisplay(int fd, const DisplaySettings& settings, char** environment,
                                 std::chrono::milliseconds query_budget)
    : chafa_(std::make_unique<ChafaLibrary>()),
      fd_(fd),
      settings_(settings),
      query_budget_(query_budget) {
    const TerminalHints hints = terminal_hints(*chafa_, environment, settings.terminal_graphics);
    const KernelSize size = kernel_size(fd);
    TerminalReplies replies;
    if (hints.cursor_addressable) {
        restore_ = std::make_unique<TerminalRestore>(fd, InputMode::Keys, restore_text());
        // The terminal's input, through a description of its own, so that it can be read
        // without waiting and whatever else holds the terminal is not changed.
        const char* name = ::isatty(fd) == 1 ? ::ttyname(fd) : nullptr;
        if (name != nullptr) {
            input_.reset(::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
        }
        reading_replies_ = settings.terminal_keys == TerminalKeys::None;
        if (ask(terminal_queries(!hints.linux_console))) {
            const bool sixel_possible =
                hints.request == GraphicsRequest::Auto || hints.request == GraphicsRequest::Sixel;
            if (replies_.replies().sixel && sixel_possible && !hints.linux_console) {
                (void)ask(sixel_queries());
            }
        }
        replies = replies_.replies();
        if (replies.cursor_row) {
            start_cursor_ = CursorAt{*replies.cursor_row, replies.cursor_column.value_or(1)};
        }
        // Typed ahead, or while the terminal answered: the shell's. A run that reads no
        // keys hands them back as soon as no reply is awaited (now, unless the terminal
        // is late), so that a signal that ends the run does not lose them.
        kept_keys_ += replies_.take_typed();
        (void)replies_.take_key_sequences();
        settle_input();
    }
    traits_ = choose_terminal(hints, replies, size);
    if (restore_ && traits_.mode != TerminalMode::Plain) {
        // Where a signal that cuts the first frame short puts the cursor back (frames
        // save it where they park it): the row the run started on.
        write_text(SAVE_CURSOR);
    }
    table_ = symbol_table(*chafa_, traits_.symbols);
    symbols_ = std::make_unique<SymbolWriter>(
        table_,
        picture_colours(traits_.colours, monitor::lit_colour(settings.phosphor),
                        traits_.light_background),
        size.cells.columns);
}

TerminalDisplay::~TerminalDisplay() {
    if (!finished_ && restore_) {
        drain_replies();
        write_text(restore_text());
    }
}

bool TerminalDisplay::in_foreground() const {
    const pid_t foreground = ::tcgetpgrp(fd_);
    return foreground < 0 || foreground == ::getpgrp();
}

bool TerminalDisplay::ask(std::string_view queries) {
    if (input_.get() < 0 || !restore_ || !in_foreground()) {
        return false;
    }
    if (settings_.terminal_keys == TerminalKeys::None) {
        // The reply readable at once and never echoed, however late it comes.
        restore_->set_input(InputMode::Keys);
        reading_replies_ = true;
    }
    bytes_sent_ += queries.size();
    asked_at_ = TerminalInput::Clock::now();
    // Owed from before the queries are written: a signal that ends the process while
    // they are on their way waits for their replies too.
    restore_->set_replies_owed(input_.get(), replies_.rounds_due() + 1);
    const bool answered = query_terminal(fd_, input_.get(), queries, query_budget_, replies_);
    restore_->set_replies_owed(input_.get(), replies_.rounds_due());
    settle_input();
    return answered;
}

bool TerminalDisplay::replies_awaited(TerminalInput::Clock::time_point now) const {
    return (replies_.replies_due() || replies_.cut()) && now - asked_at_ < REPLY_WAIT;
}

void TerminalDisplay::settle_input() {
    if (!reading_replies_ || !restore_) {
        return;
    }
    const auto now = TerminalInput::Clock::now();
    if (replies_awaited(now)) {
        return;
    }
    kept_keys_ += replies_.take_typed();
    if (replies_.take_escape(now, ESCAPE_WAIT)) {
        kept_keys_ += '\x1b';  // the Esc key, typed for the shell
    }
    (void)replies_.take_key_sequences();
    restore_->set_input(InputMode::Lines);
    reading_replies_ = false;
    give_back_keys();
}

void TerminalDisplay::drain_replies() {
    if (input_.get() >= 0 && restore_ && in_foreground()) {
        restore_->set_input(InputMode::Keys);
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(
            REPLY_WAIT - (TerminalInput::Clock::now() - asked_at_));
        if (replies_.sentinels() > 0 && replies_.replies_due() && left.count() > 0) {
            await_replies(input_.get(), replies_, left);
            restore_->set_replies_owed(input_.get(), replies_.rounds_due());
        }
        // Only a reply already begun is waited for.
        read_input(query_budget_);
        kept_keys_ += replies_.take_typed();
    }
    give_back_keys();
}

void TerminalDisplay::read_input(std::chrono::milliseconds budget) {
    if (input_.get() >= 0) {
        read_terminal_input(input_.get(), replies_, budget);
        if (restore_) {
            restore_->set_replies_owed(input_.get(), replies_.rounds_due());
        }
    }
}

void TerminalDisplay::give_back_keys() {
    if (input_.get() >= 0 && !kept_keys_.empty()) {
        keys_lost_ += hand_back(input_.get(), kept_keys_);
    }
    kept_keys_.clear();
}

bool TerminalDisplay::image_mode() const {
    return traits_.mode == TerminalMode::Kitty || traits_.mode == TerminalMode::Sixels;
}

void TerminalDisplay::lay_out(const KernelSize& size, Placement placement, std::string& out) {
    const bool first = placement == Placement::First;
    traits_.size = size.cells;
    laid_out_for_ = size;
    CellGrid room{std::min(size.cells.columns, LARGEST_PICTURE.columns),
                  std::min(std::max(size.cells.rows - 1, 1), LARGEST_PICTURE.rows)};
    double cell_aspect = USUAL_CELL_ASPECT;
    if (traits_.cell) {
        cell_aspect = static_cast<double>(traits_.cell->width) / traits_.cell->height;
    }
    if (image_mode()) {
        requery_cell(size, first);
        const graphics::Size cell = *traits_.cell;
        // Never an image larger than the terminal takes.
        room.columns = std::max(1, std::min(room.columns, traits_.image_limit.width / cell.width));
        room.rows = std::max(1, std::min(room.rows, traits_.image_limit.height / cell.height));
        // The image at a whole multiple of the screen's rows where that fills most of
        // the room, and its height whole sixels in sixel mode.
        const ImageFit fit = fit_image(room, cell, settings_.aspect,
                                       traits_.mode == TerminalMode::Sixels ? SIXEL_ROWS : 1);
        picture_ = fit.cells;
        area_ = fit.area;
        image_ = fit.image;
    } else {
        picture_ = fit_picture(room, cell_aspect, settings_.aspect);
    }
    if (traits_.mode == TerminalMode::Plain) {
        return;
    }
    // Room below the start row, made by scrolling what is above into the scrollback.
    const int screen_rows = size.cells.rows;
    out.append(RESET_ATTRIBUTES);
    int start = top_;
    int blank = 0;
    if (placement == Placement::Moved) {
        // The top of the lines that are ours (the old picture's rows, any of ours above
        // them, the prompt's row below them, all erased, nothing above), up from the
        // cursor parked below them, where a resize took them all, even one the terminal
        // makes after the cursor was asked for.
        out.append("\r");
        if (own_rows_up_ > 0) {
            out.append("\x1b[").append(std::to_string(own_rows_up_)).append("A");
        }
        out.append(ERASE_BELOW);
        blank = blank_rows_;
    } else {
        // Below the cursor: on its row, column 1, or on the next row when the cursor's
        // row holds text before it. Not known at start, the bottom row (nothing is
        // below the cursor); not known after a stop, a row of its own below the cursor,
        // wherever the shell left it. After a stop nothing above is ours any more: the
        // stopped picture stays, with the shell's lines below it.
        const std::optional<CursorAt> cursor = first ? start_cursor_ : asked_cursor();
        owned_above_.clear();
        start = screen_rows;
        if (cursor) {
            const bool next_row = cursor->column > 1;
            start = cursor->row + (next_row ? 1 : 0);
            out.append(next_row ? "\r\n" : "\r");
        } else {
            out.append(first ? cursor_to(screen_rows, 1) : "\r\n");
        }
    }
    top_ = std::max(1, std::min(std::clamp(start, 1, screen_rows), screen_rows - picture_.rows));
    // Down to the row below the picture, where the cursor is parked: scrolling what is
    // above into the scrollback where the screen ends first.
    out.append(static_cast<std::size_t>(blank) + static_cast<std::size_t>(picture_.rows), '\n');
    symbols_ = std::make_unique<SymbolWriter>(
        table_,
        picture_colours(traits_.colours, monitor::lit_colour(settings_.phosphor),
                        traits_.light_background),
        size.cells.columns);
    shown_ = LitMap{};
    if (restore_) {
        restore_->set_restore_text(restore_text());
    }
}

void TerminalDisplay::requery_cell(const KernelSize& size, bool first) {
    // After a size change (a font change is one: more cells in the same pixels) the
    // cell size is asked again of a terminal that answered at start.
    if (!first && replies_.sentinels() > 0) {
        (void)ask("\x1b[16t\x1b[14t\x1b[c");
    }
    if (const auto cell = cell_pixels(size, replies_.replies())) {
        traits_.cell = cell;
    }
}

void TerminalDisplay::draw(const graphics::Framebuffer& screen, std::string& out) {
    const monitor::Rgb lit = monitor::lit_colour(settings_.phosphor);
    if (!image_mode()) {
        resampler_.resample(screen, {picture_.columns * DOTS_ACROSS, picture_.rows * DOTS_DOWN},
                            dots_);
        cell_patterns(dots_, picture_, patterns_);
        symbols_->write(patterns_, picture_, out);
        return;
    }
    const graphics::Size cell = *traits_.cell;
    const graphics::Size size = area_;
    const bool same_size = shown_.width == size.width && shown_.height == size.height;
    if (dots_.width != size.width || dots_.height != size.height) {
        dots_.width = size.width;
        dots_.height = size.height;
        dots_.pixels.assign(
            static_cast<std::size_t>(size.width) * static_cast<std::size_t>(size.height), 0);
    }
    // Only what the screen's changed pixels reach is resampled and compared: the
    // rectangles of the change (a segment erased here, one drawn there), not one over
    // all of it, which would hold most of the picture. `reached_` gets them in the
    // picture's cells.
    reached_.clear();
    if (!same_size || !seen_) {
        resampler_.resample(screen, image_.size(), scaled_);
        reached_.push_back(graphics::Rect{0, 0, image_.width, image_.height});
    } else {
        const auto join_cost = static_cast<int>(std::max<std::int64_t>(
            1, CHANGE_JOIN_COST * graphics::Framebuffer::WIDTH * graphics::Framebuffer::HEIGHT /
                   std::max<std::int64_t>(std::int64_t{image_.width} * image_.height, 1)));
        graphics::changed_rects(*seen_, screen, join_cost, changed_);
        for (const graphics::Rect& changed : changed_) {
            const graphics::Rect part =
                resampler_.resample(screen, image_.size(), changed, scaled_);
            if (!part.empty()) {
                reached_.push_back(part);
            }
        }
    }
    seen_ = screen;
    graphics::Rect within{};  // all of them
    for (graphics::Rect& part : reached_) {
        for (int y = part.y; y < part.bottom(); ++y) {
            std::copy_n(scaled_.row(y) + part.x, part.width,
                        dots_.pixels.begin() +
                            static_cast<std::ptrdiff_t>(image_.y + y) * dots_.width + image_.x +
                            part.x);
        }
        part.x += image_.x;
        part.y += image_.y;
        within = within.empty() ? part : graphics::united(within, part);
    }
    const bool resized = !same_size;
    const bool changed = resized || !reached_.empty();
    const bool sixels = traits_.mode == TerminalMode::Sixels;
    // Each image is placed up from the parked cursor (saved, and put back after it,
    // wherever the image left the cursor).
    const auto place = [this, &out](int row, int column) {
        out.append("\x1b[").append(std::to_string(picture_.rows - row)).append("A");
        if (column > 0) {
            out.append("\x1b[").append(std::to_string(column)).append("C");
        }
    };
    if (changed && (resized || traits_.updates == ImageUpdates::Whole)) {
        out.append(SAVE_CURSOR);
        place(0, 0);
        if (sixels) {
            append_sixels(dots_, nullptr, graphics::Rect{0, 0, dots_.width, dots_.height}, lit,
                          out);
        } else {
            append_kitty_image(dots_, picture_, kitty_image_id_, lit, out);
        }
        out.append(RESTORE_CURSOR);
    } else if (changed && !sixels) {
        // Edits of the image in place, no cursor involved: each reached part's changed
        // pixels (parts may overlap; a pixel sent twice is the same both times).
        for (const graphics::Rect& part : reached_) {
            if (const auto edit = changed_part(shown_, dots_, part)) {
                append_kitty_rect(dots_, *edit, kitty_image_id_, lit, out);
            }
        }
    } else if (changed) {
        const BandShape shape = traits_.updates == ImageUpdates::ChangedPixels
                                    ? BandShape::JoinedRows
                                    : BandShape::WholeCells;
        const LitMap* before = shape == BandShape::JoinedRows ? &shown_ : nullptr;
        bool anchored = false;
        for (const graphics::Rect& band : changed_bands(shown_, dots_, cell, shape, within)) {
            out.append(anchored ? RESTORE_CURSOR : SAVE_CURSOR);
            anchored = true;
            place(band.y / cell.height, band.x / cell.width);
            append_sixels(dots_, before, band, lit, out);
        }
        if (anchored) {
            out.append(RESTORE_CURSOR);
        }
    }
    // What was sent is the picture now: the parts rewritten, or all of it.
    if (resized) {
        shown_ = dots_;
    } else {
        for (const graphics::Rect& part : reached_) {
            for (int y = part.y; y < part.bottom(); ++y) {
                const auto from = static_cast<std::ptrdiff_t>(y) * dots_.width + part.x;
                std::copy_n(dots_.pixels.begin() + from, part.width, shown_.pixels.begin() + from);
            }
        }
    }
}

void TerminalDisplay::check_keys() {
    if (input_.get() < 0) {
        return;
    }
    if (settings_.terminal_keys == TerminalKeys::None) {
        if (reading_replies_) {
            read_input(std::chrono::milliseconds(0));
            settle_input();
        }
        return;
    }
    read_input(std::chrono::milliseconds(0));
    const std::string typed = replies_.take_typed();
    const int key_sequences = replies_.take_key_sequences();
    const bool replies_due = replies_.replies_due();
    const bool escape = replies_.take_escape(TerminalInput::Clock::now(),
                                             replies_due ? ESCAPE_WAIT_FOR_REPLIES : ESCAPE_WAIT);
    if (settings_.terminal_keys == TerminalKeys::Quit) {
        if (escape || typed.find('q') != std::string::npos) {
            throw DisplayClosed();
        }
        kept_keys_ += typed;  // not ours: the shell's, after the run
        return;
    }
    if (escape || !typed.empty() || key_sequences > 0) {
        throw DisplayClosed();
    }
}

void TerminalDisplay::present(const graphics::Framebuffer& screen) {
    if (traits_.mode == TerminalMode::Plain) {
        return;  // no cursor to move: only the final picture is written
    }
    check_keys();
    last_screen_ = &screen;
    if (!flush_pending(FLUSH_WAIT)) {
        // The terminal is still taking the last frame: this one is left out (the next
        // sends what changed since the last one sent), so a slow terminal gets fewer
        // frames and the run keeps its pace.
        return;
    }
    frame_.clear();
    const KernelSize size = kernel_size(fd_);
    const bool first = !laid_out_for_;
    const bool resumed =
        (std::exchange(resumed_, false) || (restore_ && restore_->resumed())) && !first;
    if (first || resumed) {
        frame_.append(HIDE_CURSOR).append(AUTOWRAP_OFF);
    }
    if (resumed) {
        // The answers the stop read, so that the next round waits for its own.
        replies_.answered_elsewhere(replies_.rounds_due() - restore_->replies_owed());
        // Where a signal that cuts the fresh picture's first frame short puts the
        // cursor back: where the shell left it.
        write_text(SAVE_CURSOR);
        // A new image: one of the old one's number would take the stopped picture away.
        ++kitty_image_id_;
    }
    const bool resized =
        !first && (laid_out_for_->cells != size.cells || !(laid_out_for_->pixels == size.pixels));
    if (resized && !resumed) {
        // Where the old picture went: its rows (and ours above it), from there down,
        // are the only ones the refitted picture may touch.
        locate_own_lines(size);
    }
    if (first || resumed || resized) {
        lay_out(size,
                first     ? Placement::First
                : resumed ? Placement::Afresh
                          : Placement::Moved,
                frame_);
    }
    // The cursor is parked on the prompt's row below the picture, where a shell's
    // would be, before and after every frame: terminals keep that row with the lines
    // above it when they are resized, so every frame is placed from it, and it tells
    // where the picture went (parked_row).
    draw(screen, frame_);
    if (!frame_.empty()) {
        send(frame_, traits_.synchronized_output);
    }
}

void TerminalDisplay::locate_own_lines(const KernelSize& size) {
    const int columns = std::max(size.cells.columns, 1);
    // The rows a line of ours takes now: a terminal that rewraps splits one longer than
    // its width into as many rows as it needs (and joins them again once it is wide
    // enough); one that does not cuts it. A row of symbols is as long as the picture is
    // wide (every cell is written, and autowrap is off); an image's rows hold no text.
    const auto rows_of = [this, columns](int length) {
        return traits_.reflows && length > columns ? (length + columns - 1) / columns : 1;
    };
    const int row_length = image_mode() ? 0 : picture_.columns;
    own_rows_up_ = picture_.rows * rows_of(row_length);
    for (const int length : owned_above_) {
        own_rows_up_ += rows_of(length);
    }
    blank_rows_ = 0;
    const std::optional<int> parked = parked_row();
    int line_top = parked.value_or(own_rows_up_ + 1) - own_rows_up_;  // 1-based
    if (line_top >= 1) {
        owned_above_.clear();
        if (parked) {
            top_ = line_top;
        }
        return;
    }
    // Some of it is above the screen, in the scrollback, out of reach: those lines stay
    // ours, and the erase starts at the screen's top. A line the top cuts leaves its
    // rows above as a line of ours, and the first row, erased, blank: a rewrapping
    // terminal may keep it joined to them.
    std::vector<int> lines = owned_above_;
    lines.insert(lines.end(), static_cast<std::size_t>(picture_.rows), row_length);
    std::vector<int> above;
    for (const int length : lines) {
        const int rows = rows_of(length);
        if (line_top + rows <= 1) {
            above.push_back(length);
            line_top += rows;
            continue;
        }
        if (line_top < 1) {
            above.push_back((1 - line_top) * columns);
            blank_rows_ = 1;
        }
        break;
    }
    // Kept to a bound, the farthest up forgotten first: a line of ours forgotten is at
    // worst left where it is, never a line of someone else's erased.
    if (above.size() > OWNED_LINES_KEPT) {
        above.erase(above.begin(),
                    above.begin() + static_cast<std::ptrdiff_t>(above.size() - OWNED_LINES_KEPT));
    }
    owned_above_ = std::move(above);
    own_rows_up_ = *parked - 1;
    top_ = 1 + blank_rows_;
}

std::optional<int> TerminalDisplay::parked_row() {
    if (const auto cursor = asked_cursor()) {
        return cursor->row;
    }
    return std::nullopt;
}

std::optional<TerminalDisplay::CursorAt> TerminalDisplay::asked_cursor() {
    // Asked only of a terminal that answered at start.
    if (replies_.sentinels() == 0 || !ask(CURSOR_QUERY)) {
        return std::nullopt;
    }
    // Terminals answer in order: with the sentinel's reply here, the report before it is.
    const TerminalReplies& replies = replies_.replies();
    if (!replies.cursor_row) {
        return std::nullopt;
    }
    return CursorAt{*replies.cursor_row, replies.cursor_column.value_or(1)};
}

void TerminalDisplay::poll() {
    check_keys();
    (void)flush_pending(std::chrono::milliseconds(0));
    if (last_screen_ != nullptr && restore_ && restore_->resumed()) {
        // Drawn whole at once rather than at the next step, which may be a while off.
        resumed_ = true;
        present(*last_screen_);
    }
}

void TerminalDisplay::finish(const graphics::Framebuffer& screen) {
    if (traits_.mode == TerminalMode::Plain) {
        std::string unused;
        lay_out(kernel_size(fd_), Placement::First, unused);
        resampler_.resample(screen, {picture_.columns * DOTS_ACROSS, picture_.rows * DOTS_DOWN},
                            dots_);
        cell_patterns(dots_, picture_, patterns_);
        write_text(plain_text(patterns_, picture_, table_));
    } else {
        flush_all();  // the final picture is drawn whole, however slow the terminal
        present(screen);
        flush_all();
        // Late replies are read now, or they would reach the shell as typing.
        drain_replies();
        write_text(restore_text());
        if (keys_lost_ > 0) {
            std::string note = std::to_string(keys_lost_);
            note.append(
                " typed keys could not be given back to the shell: this system does "
                "not allow it (TIOCSTI)\r\n");
            write_text(note);
        }
    }
    finished_ = true;
    restore_.reset();
}

void TerminalDisplay::send(const std::string& frame, bool synchronized) {
    if (restore_) {
        restore_->begin_frame(synchronized);
    }
    pending_.clear();
    pending_at_ = 0;
    if (synchronized) {
        pending_.reserve(frame.size() + BEGIN_SYNCHRONIZED.size() + END_SYNCHRONIZED.size());
        pending_.append(BEGIN_SYNCHRONIZED).append(frame).append(END_SYNCHRONIZED);
    } else {
        pending_.append(frame);
    }
    bytes_sent_ += pending_.size();
    (void)flush_pending(FLUSH_WAIT);
}

void TerminalDisplay::drop_cut_frame() {
    if (restore_ && restore_->frame_cut()) {
        pending_at_ = pending_.size();
    }
}

bool TerminalDisplay::flush_pending(std::chrono::milliseconds wait) {
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (drop_cut_frame(); pending_at_ < pending_.size(); drop_cut_frame()) {
        if (input_.get() < 0) {
            (void)posix::write_all(fd_, std::string_view(pending_).substr(pending_at_));
            break;
        }
        const ssize_t written =
            ::write(input_.get(), pending_.data() + pending_at_, pending_.size() - pending_at_);
        if (written > 0) {
            pending_at_ += static_cast<std::size_t>(written);
            continue;
        }
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // A terminal takes a frame in pieces as it reads: room comes back soon,
            // unless it is slow or stopped.
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            pollfd ready{.fd = input_.get(), .events = POLLOUT, .revents = 0};
            if (left.count() <= 0 || ::poll(&ready, 1, static_cast<int>(left.count())) == 0) {
                return false;
            }
            continue;
        }
        break;  // the terminal is gone
    }
    if (!pending_.empty() && restore_) {
        restore_->end_frame();
    }
    pending_.clear();
    pending_at_ = 0;
    return true;
}

void TerminalDisplay::flush_all() {
    drop_cut_frame();
    if (pending_at_ < pending_.size()) {
        (void)posix::write_all(fd_, std::string_view(pending_).substr(pending_at_));
        pending_at_ = pending_.size();
    }
    (void)flush_pending(std::chrono::milliseconds(0));
}

void TerminalDisplay::write_text(std::string_view text) {
    flush_all();
    (void)posix::write_all(fd_, text);
    bytes_sent_ += text.size();
}

std::string TerminalDisplay::restore_text() const {
    // The cursor is already on the line below the picture, where the prompt comes back
    // (or, when a signal cuts a frame short, put back there as the frame saved it).
    std::string text;
    text.append(RESET_ATTRIBUTES).append(SHOW_CURSOR).append(AUTOWRAP_ON);
    return text;
}

std::unique_ptr<display::Display> make_terminal_display(const DisplaySettings& settings) {
    return std::make_unique<TerminalDisplay>(STDOUT_FILENO, settings, environ);
}

}  // namespace linetrail::terminal
