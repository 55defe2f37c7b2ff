#pragma once

#include <SDL.h>

#include <chrono>
#include <memory>

#include "display/display.h"
#include "display/display_settings.h"

namespace linetrail::display {

// A resizable window titled "linetrail" showing the screen scaled to fit, black
// around it, with nearest-neighbour sampling so lines stay crisp. It opens at 720
// pixels wide, 4:3 (or 720 x 348 with square pixels), smaller if the desktop is.
// Closing it, or Esc or q in it, during the run throws DisplayClosed. After the run
// it keeps showing the last screen until closed, Esc or q, unless told to close.
class WindowDisplay final : public Display {
  public:
    static constexpr const char* TITLE = "linetrail";

    // Throws DisplayUnavailable when no window can be opened (no X server, say).
    explicit WindowDisplay(const DisplaySettings& settings);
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
        void operator()(SDL_Renderer* renderer) const { SDL_DestroyRenderer(renderer); }
        void operator()(SDL_Texture* texture) const { SDL_DestroyTexture(texture); }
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

    enum class EventOutcome : std::uint8_t { Nothing, Redraw, Close };
    [[nodiscard]] static EventOutcome outcome_of(const SDL_Event& event);
    void draw(const graphics::Framebuffer& screen);

    DisplaySettings settings_;
    VideoSubsystem video_;
    std::unique_ptr<SDL_Window, SdlDeleter> window_;
    std::unique_ptr<SDL_Renderer, SdlDeleter> renderer_;
    std::unique_ptr<SDL_Texture, SdlDeleter> texture_;
    std::chrono::nanoseconds refresh_interval_{1'000'000'000 / 60};
};

}  // namespace linetrail::display
