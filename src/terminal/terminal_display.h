#pragma once

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "display/display.h"
#include "display/display_settings.h"
#include "terminal/cell_fit.h"
#include "terminal/lit_map.h"
#include "terminal/symbol_picture.h"
#include "terminal/terminal_choice.h"
#include "terminal/terminal_input.h"
#include "terminal/terminal_restore.h"

namespace linetrail::terminal {

class ChafaLibrary;
using display::DisplaySettings;

// The traits the terminal on `fd` shows without asking it: the environment's hints
// (TERM and the rest, read through chafa's terminal database; the locale's codeset;
// LINETRAIL_TERMINAL_GRAPHICS unless `request` is given) and the kernel's size.
[[nodiscard]] TerminalHints terminal_hints(const ChafaLibrary& chafa, char** environment,
                                           std::optional<GraphicsRequest> request);

// The screen drawn in place on the terminal on `fd`, as a screen of its own: lit dots
// in the phosphor colour on black, whatever the terminal's colours. At start the
// terminal is asked what it can do (within the query budget, and only when it is a
// terminal in the foreground); its answers decide the mode, the environment is the
// fallback. The picture is fitted to the terminal (one row kept for the prompt),
// room is made for it by scrolling from where the cursor is, so nothing on the
// screen is lost, and each frame sends only what changed. It is re-fitted when the
// terminal is resized. A stop (Ctrl-Z) puts the terminal back with the cursor below the
// picture; once continued, the picture is drawn afresh below whatever the shell wrote
// meanwhile, the stopped one left as it was. Whenever the terminal is asked something,
// its input is read key by key without echo until the answer has come, so no reply is
// shown or left for the shell; in a run that reads no keys, what was typed meanwhile
// is handed back. When the display finishes or goes, or a signal ends the process, the
// terminal is put back: cursor shown below the picture, attributes reset, echo on.
// Throws DisplayUnavailable when chafa cannot be loaded.
class TerminalDisplay final : public display::Display {
  public:
    static constexpr std::chrono::nanoseconds REFRESH_INTERVAL{1'000'000'000 / 30};
    // An image frame costs the terminal a decode and a composite whatever its size:
    // images come at most this often, each taking in the changes of more steps.
    static constexpr std::chrono::nanoseconds IMAGE_REFRESH_INTERVAL{1'000'000'000 / 15};
    // How long each query waits for the terminal's answer; the wait ends as soon as
    // the answer's last reply has come, so only a terminal that does not answer
    // costs it.
    static constexpr std::chrono::milliseconds QUERY_BUDGET{100};
    // How long a present waits for the terminal to take a frame before leaving the
    // rest for later (and the frames meanwhile out): well within a step.
    static constexpr std::chrono::milliseconds FLUSH_WAIT{10};
    // An ESC with nothing after it for this long is the Esc key; while replies are
    // still to come, longer, as a reply cut after its ESC may take that long to end.
    static constexpr std::chrono::milliseconds ESCAPE_WAIT{100};
    static constexpr std::chrono::milliseconds ESCAPE_WAIT_FOR_REPLIES{1000};
    // How long after a round of queries its answer may still come (a busy terminal,
    // one that is being resized): until then the input is read without echo, and a
    // run that ends sooner waits for the rest of it, if the terminal ever answered.
    static constexpr std::chrono::milliseconds REPLY_WAIT{1000};
    // However large the terminal says it is, the picture is no larger than these, so
    // memory stays bounded.
    static constexpr CellGrid LARGEST_PICTURE{1000, 500};
    static constexpr int KITTY_IMAGE_ID = 1348;

    // `query_budget` other than QUERY_BUDGET is for tests whose terminal answers only
    // on a schedule of its own, which a loaded machine may stretch.
    TerminalDisplay(int fd, const DisplaySettings& settings, char** environment,
                    std::chrono::milliseconds query_budget = QUERY_BUDGET);
    ~TerminalDisplay() override;

    TerminalDisplay(const TerminalDisplay&) = delete;
    TerminalDisplay& operator=(const TerminalDisplay&) = delete;
    TerminalDisplay(TerminalDisplay&&) = delete;
    TerminalDisplay& operator=(TerminalDisplay&&) = delete;

    [[nodiscard]] std::chrono::nanoseconds refresh_interval() const override {
        return image_mode() ? IMAGE_REFRESH_INTERVAL : REFRESH_INTERVAL;
    }
    void present(const graphics::Framebuffer& screen) override;
    // Notices keys that end the run, and a continue after a stop.
    void poll() override;
    void finish(const graphics::Framebuffer& screen) override;

    [[nodiscard]] const TerminalTraits& traits() const { return traits_; }
    // The picture's size in cells and its top row (1-based), once drawn.
    [[nodiscard]] CellGrid picture() const { return picture_; }
    // In image modes, what is sent of the picture's cells (pixels from their top left:
    // all of them, or in sixel mode as many of their rows as are whole sixels), and
    // where in it the screen is drawn (the rest black), at a whole multiple of the
    // screen's rows where that fills most of the room (fit_image).
    [[nodiscard]] graphics::Size area() const { return area_; }
    [[nodiscard]] graphics::Rect image() const { return image_; }
    [[nodiscard]] int top_row() const { return top_; }
    // Bytes written to the terminal so far, queries included.
    [[nodiscard]] std::uint64_t bytes_sent() const { return bytes_sent_; }

  private:
    class InputFd {
      public:
        explicit InputFd(int fd = -1) : fd_(fd) {}
        ~InputFd();
        InputFd(const InputFd&) = delete;
        InputFd& operator=(const InputFd&) = delete;
        InputFd(InputFd&&) = delete;
        InputFd& operator=(InputFd&&) = delete;
        [[nodiscard]] int get() const { return fd_; }
        void reset(int fd);

      private:
        int fd_;
    };

    [[nodiscard]] bool image_mode() const;
    // Where the picture is fitted: below the cursor, at start and afresh after a stop
    // (below what the shell wrote meanwhile); moved, after a resize, from where the old
    // picture now is.
    enum class Placement : std::uint8_t { First, Afresh, Moved };
    void lay_out(const KernelSize& size, Placement placement, std::string& out);
    void requery_cell(const KernelSize& size, bool first);
    void draw(const graphics::Framebuffer& screen, std::string& out);
    struct CursorAt {
        int row = 1;  // 1-based
        int column = 1;
    };
    // Where the cursor is now, asked of the terminal; nothing when it cannot be asked
    // or does not answer in time.
    [[nodiscard]] std::optional<CursorAt> asked_cursor();
    // The row the cursor is parked on now, after a resize may have moved it (asked of
    // the terminal); nothing when it cannot be asked or does not answer.
    [[nodiscard]] std::optional<int> parked_row();
    // After a resize to `size`: how many rows up from the parked cursor the lines that
    // are ours begin now (the picture's, and any of ours above it), and from where the
    // refitted picture is drawn; what of ours is left in the scrollback is noted.
    void locate_own_lines(const KernelSize& size);
    [[nodiscard]] bool in_foreground() const;
    // Sends a round of queries (the sentinel last) and reads the answer for at most the
    // query budget; true when it came. Only a terminal in the foreground is asked (a
    // job in the background would be stopped by reading, and its replies would go to
    // the shell). The input is read key by key without echo from then until the
    // answer has come or REPLY_WAIT has passed; restore_ is told of the replies owed.
    bool ask(std::string_view queries);
    // In a run that reads no keys, once no reply is awaited: the input line by line
    // again, and the keys typed meanwhile handed back.
    void settle_input();
    [[nodiscard]] bool replies_awaited(TerminalInput::Clock::time_point now) const;
    // Before the terminal goes back: reads the replies still awaited (only from a
    // terminal that answered before, within REPLY_WAIT of the round) and the rest of
    // a reply begun, and hands the keys typed back.
    void drain_replies();
    void check_keys();
    // Reads what the terminal sent without waiting (the rest of a cut sequence aside).
    void read_input(std::chrono::milliseconds budget);
    // Hands the kept keys back to the shell's input; says so when the system refuses.
    void give_back_keys();
    void send(const std::string& frame, bool synchronized);
    // Drops what is left of a frame that a stop cut short (the restore text ended it).
    void drop_cut_frame();
    // Writes what is left of the last frame, waiting at most `wait` for the terminal
    // to take it; true once all is written.
    bool flush_pending(std::chrono::milliseconds wait);
    // Writes what is left of the last frame, waiting as long as the terminal takes.
    void flush_all();
    void write_text(std::string_view text);
    [[nodiscard]] std::string restore_text() const;

    // Its own header needs chafa's, which are kept out of this layer's users.
    std::unique_ptr<ChafaLibrary> chafa_;
    int fd_;
    DisplaySettings settings_;
    std::chrono::milliseconds query_budget_;
    InputFd input_;
    TerminalTraits traits_;
    TerminalInput replies_;
    std::string kept_keys_;  // typed for the shell, handed back when the display goes
    std::size_t keys_lost_ = 0;
    SymbolTable table_{};
    std::unique_ptr<SymbolWriter> symbols_;
    std::optional<KernelSize> laid_out_for_;
    CellGrid picture_{};
    graphics::Size area_{};
    graphics::Rect image_{};
    int top_ = 1;
    // The lengths in cells of the lines of ours above the picture's top, top first:
    // rows of earlier pictures a resize took into the scrollback, which a terminal that
    // grows brings back into view, where they are erased with the picture.
    std::vector<int> owned_above_;
    int own_rows_up_ = 0;  // after a resize: where erasing starts, up from the parked row
    int blank_rows_ = 0;   // and how many erased rows are left above the refitted picture
    LitResampler resampler_;
    LitMap scaled_;  // the screen at the image's size
    LitMap dots_;    // the picture's cells: the image in them, black around it
    LitMap shown_;
    std::optional<graphics::Framebuffer> seen_;  // the screen `dots_` was resampled from
    std::vector<graphics::Rect> changed_;        // the screen's, since `seen_`
    std::vector<graphics::Rect> reached_;        // what they reach of `dots_`
    std::vector<std::uint8_t> patterns_;
    std::string frame_;
    std::string pending_;  // the frame being written, from pending_at_ on
    std::size_t pending_at_ = 0;
    const graphics::Framebuffer* last_screen_ = nullptr;
    std::unique_ptr<TerminalRestore> restore_;
    std::optional<CursorAt> start_cursor_;         // as the terminal said at start
    TerminalInput::Clock::time_point asked_at_{};  // the last round of queries
    bool reading_replies_ = false;  // a run that reads no keys reads them for replies
    // A new image after a stop, so that the stopped picture stays where it was.
    int kitty_image_id_ = KITTY_IMAGE_ID;
    std::uint64_t bytes_sent_ = 0;
    bool resumed_ = false;  // continued after a stop: the next frame is placed afresh
    bool finished_ = false;
};

// The factory a program hands to display::LiveDisplay for DisplayKind::Terminal: a
// TerminalDisplay on standard output, reading the process environment.
[[nodiscard]] std::unique_ptr<display::Display> make_terminal_display(
    const DisplaySettings& settings);

}  // namespace linetrail::terminal
