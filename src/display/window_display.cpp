/*
 * Shows the one-bit screen in an SDL window by expanding its bits into a texture of the same size
 * and letting the renderer scale that to fit. Construction brings up the video subsystem, then
 * window, renderer and texture, and throws DisplayUnavailable when a step fails. During the run,
 * present() and poll() drain the event queue and turn a close request into a DisplayClosed
 * exception. After it, finish() waits for events itself and answers the same request by returning.
 */
#include "display/window_display.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "display/picture_fit.h"

namespace linetrail::display {
namespace {

// Reads SDL's last error, so call it straight after the failing call, before another SDL call can
// replace the message.
[[noreturn]] void unavailable(const std::string& what) {
    throw DisplayUnavailable("cannot open a window: " + what + " (" + SDL_GetError() + ")");
}

// The largest rectangle of the picture's shape inside `width` x `height`, centred.
SDL_Rect fitted(int width, int height, monitor::Aspect aspect) {
    const double shape = picture_aspect(aspect);
    int w = width;
    int h = static_cast<int>(std::lround(width / shape));
    // Full width is tried first, and full height when that is too tall. With a shape of 4/3, 1000
    // x 600 gives h = 750, so h becomes 600 and w 800, at x = 100, y = 0.
    if (h > height) {
        h = height;
        w = static_cast<int>(std::lround(height * shape));
    }
    // A window squeezed to nothing would otherwise round to an empty rectangle.
    w = std::max(w, 1);
    h = std::max(h, 1);
    return {(width - w) / 2, (height - h) / 2, w, h};
}

// A variable that is present but empty counts as not set.
bool set(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

}  // namespace

// The hints go in before SDL_InitSubSystem, which reads them when it picks a driver.
WindowDisplay::VideoSubsystem::VideoSubsystem() {
    // Ctrl-C in the launching terminal ends the process as usual, not via SDL's quit.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // Only a window system someone can see: never SDL's fallbacks that draw nowhere.
    const bool chosen = set("SDL_VIDEODRIVER");
    // A driver named by the user is left to SDL, and is then accepted below even if it draws
    // nowhere.
    if (!chosen) {
        if (set("WAYLAND_DISPLAY")) {
            // SDL tries the list in order, so X11 is the fallback when Wayland fails.
            SDL_SetHint(SDL_HINT_VIDEODRIVER, "wayland,x11");
        } else if (set("DISPLAY")) {
            SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
        } else {
            throw DisplayUnavailable(
                "cannot open a window: no X or Wayland display (DISPLAY is not set)");
        }
    }
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        unavailable("no window system");
    }
    const std::string driver = SDL_GetCurrentVideoDriver();
    if (!chosen && (driver == "offscreen" || driver == "dummy")) {
        // The destructor does not run for a constructor that throws, so the subsystem is shut down
        // here.
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        throw DisplayUnavailable("cannot open a window: no X or Wayland display");
    }
}

WindowDisplay::VideoSubsystem::~VideoSubsystem() {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    // This ends the rest of SDL too, so nothing else in the process may still be using it.
    SDL_Quit();
}

WindowDisplay::WindowDisplay(const DisplaySettings& settings) : settings_(settings) {
    using graphics::Framebuffer;
    int width = Framebuffer::WIDTH;
    // A shape of 4/3 gives 720 / (4/3) = 540 rows.
    int height = static_cast<int>(std::lround(width / picture_aspect(settings.aspect)));
    SDL_Rect usable{};
    // If the desktop's usable area can't be read, the full size stands.
    if (SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.w > 0 && usable.h > 0 &&
        (width > usable.w || height > usable.h)) {
        const SDL_Rect inside = fitted(usable.w, usable.h, settings.aspect);
        width = inside.w;
        height = inside.h;
    }
    window_.reset(SDL_CreateWindow(TITLE, SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width,
                                   height, SDL_WINDOW_RESIZABLE));
    if (!window_) {
        unavailable("no window");
    }
    renderer_.reset(SDL_CreateRenderer(window_.get(), -1, 0));
    if (!renderer_) {
        unavailable("no renderer");
    }
    // SDL reads this hint when a texture is created, so it has to come first.
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    // The format is 32 bits per pixel, laid out as 0x00RRGGBB, which draw() relies on when it
    // packs colours.
    texture_.reset(SDL_CreateTexture(renderer_.get(), SDL_PIXELFORMAT_RGB888,
                                     SDL_TEXTUREACCESS_STREAMING, Framebuffer::WIDTH,
                                     Framebuffer::HEIGHT));
    if (!texture_) {
        unavailable("no texture");
    }
    SDL_SetTextureScaleMode(texture_.get(), SDL_ScaleModeNearest);
    SDL_DisplayMode mode{};
    const int index = SDL_GetWindowDisplayIndex(window_.get());
    // A refresh rate of 0 means SDL doesn't know it; the 60 Hz default then stays, and the
    // division by zero is avoided.
    if (SDL_GetCurrentDisplayMode(index < 0 ? 0 : index, &mode) == 0 && mode.refresh_rate > 0) {
        refresh_interval_ = std::chrono::nanoseconds(1'000'000'000 / mode.refresh_rate);
    }
}

// Members go in reverse order of declaration: texture, renderer, window, then the video subsystem
// they depend on.
WindowDisplay::~WindowDisplay() = default;

void WindowDisplay::draw(const graphics::Framebuffer& screen) {
    using graphics::Framebuffer;
    void* pixels = nullptr;
    int pitch = 0;
    // If the lock fails the frame is skipped. Locked pixels need not hold the previous frame, so
    // the loop below writes the whole texture.
    if (SDL_LockTexture(texture_.get(), nullptr, &pixels, &pitch) != 0) {
        return;
    }
    const monitor::Rgb colour = monitor::lit_colour(settings_.phosphor);
    const std::uint32_t lit = (std::uint32_t{colour.r} << 16U) | (std::uint32_t{colour.g} << 8U) |
                              std::uint32_t{colour.b};
    for (int y = 0; y < Framebuffer::HEIGHT; ++y) {
        // The pitch is in bytes and may exceed 720 * 4, so rows are stepped as bytes before the
        // cast.
        auto* out = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(pixels) +
                                                     static_cast<std::ptrdiff_t>(y) * pitch);
        const std::uint8_t* row = screen.row(y);
        for (int x = 0; x < Framebuffer::WIDTH; ++x) {
            // Column 10 is byte 1, shifted right by 5.
            out[x] = ((row[x / 8] >> (7 - x % 8)) & 1U) != 0 ? lit : 0U;
        }
    }
    SDL_UnlockTexture(texture_.get());
    int width = 0;
    int height = 0;
    // Asked on each draw because the window can be resized between frames.
    SDL_GetRendererOutputSize(renderer_.get(), &width, &height);
    const SDL_Rect target = fitted(width, height, settings_.aspect);
    SDL_SetRenderDrawColor(renderer_.get(), 0, 0, 0, 255);
    SDL_RenderClear(renderer_.get());
    SDL_RenderCopy(renderer_.get(), texture_.get(), nullptr, &target);
    SDL_RenderPresent(renderer_.get());
}

WindowDisplay::EventOutcome WindowDisplay::outcome_of(const SDL_Event& event) {
    switch (event.type) {
        case SDL_QUIT:
            return EventOutcome::Close;
        case SDL_KEYDOWN:
            return event.key.keysym.sym == SDLK_ESCAPE || event.key.keysym.sym == SDLK_q
                       ? EventOutcome::Close
                       : EventOutcome::Nothing;
        case SDL_WINDOWEVENT:
            switch (event.window.event) {
                case SDL_WINDOWEVENT_CLOSE:
                    return EventOutcome::Close;
                case SDL_WINDOWEVENT_EXPOSED:
                case SDL_WINDOWEVENT_SIZE_CHANGED:
                    return EventOutcome::Redraw;
                default:
                    return EventOutcome::Nothing;
            }
        default:
            return EventOutcome::Nothing;
    }
}

void WindowDisplay::poll() {
    SDL_Event event{};
    // Redraw needs no action here, since the next present() repaints the whole window.
    while (SDL_PollEvent(&event) != 0) {
        if (outcome_of(event) == EventOutcome::Close) {
            throw DisplayClosed();
        }
    }
}

void WindowDisplay::present(const graphics::Framebuffer& screen) {
    poll();
    draw(screen);
}

void WindowDisplay::finish(const graphics::Framebuffer& screen) {
    // Drawn before the setting is checked, so the last screen is shown even when the window closes
    // at once.
    draw(screen);
    if (settings_.when_done == WhenDone::Close) {
        return;
    }
    SDL_Event event{};
    // SDL_WaitEvent returns 0 on an error, which also ends the wait.
    while (SDL_WaitEvent(&event) != 0) {
        switch (outcome_of(event)) {
            case EventOutcome::Close:
                return;
            case EventOutcome::Redraw:
                draw(screen);
                break;
            case EventOutcome::Nothing:
                break;
        }
    }
}

}  // namespace linetrail::display
