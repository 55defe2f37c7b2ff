#pragma once

#include <SDL.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include "display/display.h"
#include "display/display_settings.h"
#include "graphics/framebuffer.h"
#include "graphics/rect.h"
#include "monitor/picture_scale.h"

// Xlib's connection, declared here so its macros stay out of every file that includes
// this; the reserved name is Xlib's own.
struct _XDisplay;  // NOLINT(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp)

namespace linetrail::window {

// A resizable window titled "linetrail" showing the screen fitted to it, black around
// it, scaled by monitor::PictureScaler at the window's own pixels: sharp when larger
// (every row equally tall), and no lit pixel lost when smaller. It draws into SDL's
// window surface (shared memory with the X server where it has it) and sends only the
// rectangle the picture changed in since the frame before, so a frame costs in
// proportion to what moved; a frame with no change costs a comparison of two screens. It opens at
// 720 pixels wide, 4:3 (or 720 x 348 with square pixels), smaller if the desktop is, or over the
// whole display with `fullscreen`; F11 or f toggles that (with no window manager to honour the
// request, as a borderless window moved and sized to the display). Closing it, or Esc or q in it,
// during the run throws DisplayClosed. After the run it keeps showing the last screen until closed,
// Esc or q, unless told to close.
class WindowDisplay final : public display::Display {
  public:
    static constexpr const char* TITLE = "linetrail";
    // What another rectangle sent costs, as the pixels it could send instead.
    static constexpr std::int64_t RECT_COST_PIXELS = 1024;

    // Throws DisplayUnavailable when no window can be opened (no X server, say).
    explicit WindowDisplay(const display::DisplaySettings& settings);
    ~WindowDisplay() override;

    WindowDisplay(const WindowDisplay&) = delete;
    WindowDisplay& operator=(const WindowDisplay&) = delete;
    WindowDisplay(WindowDisplay&&) = delete;
    WindowDisplay& operator=(WindowDisplay&&) = delete;

    [[nodiscard]] std::chrono::nanoseconds refresh_interval() const override {
        return refresh_interval_;
    }
    void present(const graphics::Framebuffer& screen) override;
    void poll() override;
    void finish(const graphics::Framebuffer& screen) override;

  private:
    struct SdlDeleter {
        void operator()(SDL_Window* window) const { SDL_DestroyWindow(window); }
    };
    // SDL's video subsystem, up for the display's lifetime.
    class VideoSubsystem {
      public:
        VideoSubsystem();
        ~VideoSubsystem();
        VideoSubsystem(const VideoSubsystem&) = delete;
        VideoSubsystem& operator=(const VideoSubsystem&) = delete;
        VideoSubsystem(VideoSubsystem&&) = delete;
        VideoSubsystem& operator=(VideoSubsystem&&) = delete;
    };

    enum class EventOutcome : std::uint8_t { Nothing, Redraw, Close, ToggleFullscreen };
    [[nodiscard]] static EventOutcome outcome_of(const SDL_Event& event);
    // Brings the window up to `screen`: only what changed since the last draw, or all
    // of it when the window is new, resized or exposed (needs_whole_).
    void draw(const graphics::Framebuffer& screen);
    void draw_whole(SDL_Surface& surface, const graphics::Framebuffer& screen);
    void colour(SDL_Surface& surface, graphics::Rect rect);
    void set_fullscreen(bool on);
    [[nodiscard]] bool window_manager_running();
    // The window's X connection, or null when it is not on X.
    [[nodiscard]] _XDisplay* x_display();
    // The next event, waiting as long as it takes; false when waiting failed.
    bool wait_event(SDL_Event& event);

    display::DisplaySettings settings_;
    VideoSubsystem video_;
    std::unique_ptr<SDL_Window, SdlDeleter> window_;
    monitor::PictureScaler scaler_;
    std::vector<std::uint8_t> intensities_;  // the picture, as shown
    graphics::Size surface_size_{};          // the window's, in pixels, when last drawn whole
    graphics::Rect picture_{};               // where the picture is in it
    graphics::Framebuffer drawn_;            // the screen it shows
    std::vector<graphics::Rect> changed_;    // this frame's changes, on the screen
    std::vector<SDL_Rect> sent_;             // and in the window
    bool needs_whole_ = true;
    std::uint32_t format_ = 0;                    // the surface's, colour_of_ is for
    std::array<std::uint32_t, 256> colour_of_{};  // the surface's pixel value per intensity
    bool fullscreen_ = false;
    bool borderless_ = false;  // fullscreen as a borderless window over the display
    SDL_Rect windowed_{};      // where the window was before going fullscreen
    std::chrono::nanoseconds refresh_interval_{1'000'000'000 / 60};
};

// The factory the executables hand to display::LiveDisplay for DisplayKind::Window.
[[nodiscard]] std::unique_ptr<display::Display> make_window_display(
    const display::DisplaySettings& settings);

}  // namespace linetrail::window
