#pragma once

#include <chafa.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "display/chafa_library.h"
#include "display/display.h"
#include "display/display_settings.h"
#include "display/picture_fit.h"
#include "display/terminal_restore.h"

namespace linetrail::display {

// How the picture reaches the terminal.
enum class TerminalMode : std::uint8_t {
    Plain,    // the terminal cannot move the cursor (TERM unset or dumb): only the final
              // picture, as plain Braille text
    Symbols,  // Braille drawn in place, dots in the phosphor colour as near as the
              // terminal's colours allow, on the terminal's background
    Sixels,
    Kitty,
};

// What the environment says about the terminal, as chafa reads it (TERM, COLORTERM,
// TERM_PROGRAM, TMUX, VTE_VERSION, ...), and its size from the kernel.
struct TerminalTraits {
    TerminalMode mode = TerminalMode::Symbols;
    ChafaCanvasMode canvas_mode = CHAFA_CANVAS_MODE_TRUECOLOR;
    CellGrid size{80, 24};
    int cell_width = 0;  // pixels; 0 when the terminal does not say
    int cell_height = 0;
};

// The screen drawn in place on the terminal on `fd`, fitted to its size (one row kept
// for the prompt) and re-fitted when it is resized, with the cursor hidden while
// drawing. Each frame is wrapped in synchronized output where the terminal has it.
// The picture stays on the main screen: when the display finishes or goes, the
// cursor is shown again below the picture with attributes reset, and Ctrl-C, SIGTERM
// and SIGHUP do the same before the process ends. Throws DisplayUnavailable when
// chafa cannot be loaded.
class TerminalDisplay final : public Display {
  public:
    static constexpr std::chrono::nanoseconds REFRESH_INTERVAL{1'000'000'000 / 30};
    // On a large terminal a frame costs milliseconds of CPU: frames come no more often
    // than this many times their cost apart, so drawing takes at most a quarter of a core.
    static constexpr int FRAME_COST_FACTOR = 4;

    TerminalDisplay(int fd, const DisplaySettings& settings, char** environment);
    ~TerminalDisplay() override;

    TerminalDisplay(const TerminalDisplay&) = delete;
    TerminalDisplay& operator=(const TerminalDisplay&) = delete;
    TerminalDisplay(TerminalDisplay&&) = delete;
    TerminalDisplay& operator=(TerminalDisplay&&) = delete;

    [[nodiscard]] std::chrono::nanoseconds refresh_interval() const override {
        return std::max(REFRESH_INTERVAL, frame_cost_ * FRAME_COST_FACTOR);
    }
    void present(const graphics::Framebuffer& screen) override;
    void finish(const graphics::Framebuffer& screen) override;

    [[nodiscard]] const TerminalTraits& traits() const { return traits_; }

  private:
    struct ChafaDeleter {
        const ChafaFunctions* chafa;
        void operator()(ChafaTermInfo* info) const { chafa->term_info_unref(info); }
        void operator()(ChafaSymbolMap* map) const { chafa->symbol_map_unref(map); }
        void operator()(ChafaCanvasConfig* config) const { chafa->canvas_config_unref(config); }
        void operator()(ChafaCanvas* canvas) const { chafa->canvas_unref(canvas); }
        void operator()(GString* text) const { chafa->string_free(text, TRUE); }
    };

    void refit();
    void render(const graphics::Framebuffer& screen, std::string& out);
    [[nodiscard]] std::string restore_text(bool cancel_sequence) const;
    void write_out(const std::string& text) const;

    ChafaLibrary chafa_;  // first: everything below that chafa made goes before it
    int fd_;
    DisplaySettings settings_;
    TerminalTraits traits_;
    std::unique_ptr<ChafaTermInfo, ChafaDeleter> term_info_;
    std::unique_ptr<ChafaSymbolMap, ChafaDeleter> symbols_;
    std::unique_ptr<ChafaCanvas, ChafaDeleter> canvas_;
    std::optional<CellGrid> drawn_room_;  // the room the picture was last fitted to
    CellGrid picture_;
    LitMap lit_;
    std::vector<std::uint8_t> rgba_;
    std::string frame_;
    std::unique_ptr<TerminalRestore> restore_;
    std::chrono::nanoseconds frame_cost_{0};  // of the last present
    bool finished_ = false;
};

}  // namespace linetrail::display
