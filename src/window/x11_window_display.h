#pragma once

#include <algorithm>
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "display/display.h"
#include "display/display_settings.h"
#include "graphics/framebuffer.h"
#include "graphics/rect.h"
#include "monitor/picture_scale.h"

// Xlib's types, declared here so its macros stay out of every file that includes this;
// the reserved names are Xlib's own.
// NOLINTBEGIN(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp)
struct _XDisplay;
struct _XGC;
// NOLINTEND(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp)

namespace linetrail::window {

// The X window a screensaver draws into: one named by its id, or the screen's root
// (the virtual root a desktop or a screensaver puts over the real one, if there is one).
struct WindowTarget {
    enum class Kind : std::uint8_t { Id, Root };
    Kind kind = Kind::Root;
    unsigned long id = 0;  // for Kind::Id
};

// The window or the connection went away while the display was showing the screen:
// what() is a one-line reason.
class WindowLost : public display::DisplayUnavailable {
  public:
    using display::DisplayUnavailable::DisplayUnavailable;
};

// Shows the screen in a window some other program owns (a screensaver's, a desktop's
// root), drawing with Xlib: the picture in its shape, letterboxed in black, filling the
// window at whatever size the owner gives it, scaled by monitor::PictureScaler (sharp
// when larger, no lit pixel lost when smaller). It never maps, moves, resizes or
// changes the window; it only listens for its size, its exposure and its destruction.
// A window that does not exist throws DisplayUnavailable when made; one destroyed
// later, or any X error on it, throws WindowLost from present() or poll(). A lost
// connection to the X server ends the process at once with one line and status 1
// (Xlib offers no way back from it).
class X11WindowDisplay final : public display::Display {
  public:
    X11WindowDisplay(const display::DisplaySettings& settings, WindowTarget target);
    ~X11WindowDisplay() override;

    X11WindowDisplay(const X11WindowDisplay&) = delete;
    X11WindowDisplay& operator=(const X11WindowDisplay&) = delete;
    X11WindowDisplay(X11WindowDisplay&&) = delete;
    X11WindowDisplay& operator=(X11WindowDisplay&&) = delete;

    static constexpr std::chrono::nanoseconds REFRESH_INTERVAL{1'000'000'000 / 60};
    // The most memory one band of the picture takes, as intensities and again as the
    // window's pixels: the picture is made and sent a band of rows at a time, so
    // drawing costs this much at any window size, up to the 32767 x 32767 X allows.
    static constexpr std::size_t BAND_BYTES = std::size_t{1} << 21;
    // How often the whole picture is sent again, in case the owner drew over it: at
    // most every WHOLE_PICTURE_INTERVAL, and at most a 1 / WHOLE_PICTURE_SHARE share
    // of the time, as a screen of thousands of pixels each way takes seconds to send.
    static constexpr std::chrono::milliseconds WHOLE_PICTURE_INTERVAL{500};
    static constexpr int WHOLE_PICTURE_SHARE = 10;
    // What another rectangle sent costs, as the pixels it could send instead.
    static constexpr std::int64_t RECT_COST_PIXELS = 1024;

    [[nodiscard]] std::chrono::nanoseconds refresh_interval() const override {
        return REFRESH_INTERVAL;
    }
    void present(const graphics::Framebuffer& screen) override;
    void poll() override;
    void finish(const graphics::Framebuffer& screen) override;

    [[nodiscard]] unsigned long window() const { return window_; }

  private:
    struct DisplayCloser {
        void operator()(_XDisplay* display) const;
    };

    void resize(int width, int height);
    // Sends the screen: only what changed since the last draw, or all of it (`whole`,
    // or after a resize), in either case only where the window lies on the screen.
    void draw(const graphics::Framebuffer& screen, bool whole);
    // The picture's pixels `part` (picture coordinates) to the window, band by band.
    void send(const graphics::Framebuffer& screen, graphics::Rect part);
    // The window's part that lies on its screen, in window coordinates: all that can
    // be seen of it, as a window is clipped by its ancestors and the root by the screen.
    [[nodiscard]] graphics::Rect on_screen();
    void check_errors();
    [[noreturn]] void lost(const std::string& why) const;

    display::DisplaySettings settings_;
    std::unique_ptr<_XDisplay, DisplayCloser> x_;
    unsigned long window_ = 0;
    std::string name_;        // "window 0x..." in messages
    unsigned long root_ = 0;  // the root of the window's screen
    _XGC* gc_ = nullptr;
    int depth_ = 0;
    int bits_per_pixel_ = 0;  // of an image of the window's depth
    void* visual_ = nullptr;  // the window's Visual
    int width_ = 0;
    int height_ = 0;
    graphics::Rect visible_{};                   // on_screen() at the last whole draw
    std::vector<std::uint8_t> levels_;           // one band's intensities
    std::vector<char> band_;                     // the same band in the window's pixels
    graphics::Framebuffer drawn_;                // the screen last sent
    std::vector<graphics::Rect> changed_;        // this frame's changes, on the screen
    std::array<unsigned long, 256> pixel_of_{};  // X pixel value per intensity
    monitor::PictureScaler scaler_;
    graphics::Rect picture_{};
    graphics::Framebuffer last_screen_;
    bool have_screen_ = false;
    bool needs_whole_ = true;
    std::chrono::steady_clock::time_point last_whole_{};  // when the last whole draw ended
    std::chrono::steady_clock::duration whole_took_{};    // and how long it took
};

}  // namespace linetrail::window
