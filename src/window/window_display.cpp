#include "window/window_display.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

// Xlib last: its macros (None, Status, ...) would clash with the headers above.
// clang-format off
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
// clang-format on

namespace linetrail::window {

using display::DisplayClosed;
using display::DisplaySettings;
using display::DisplayUnavailable;
using display::WhenDone;
using monitor::picture_aspect;
namespace {

[[noreturn]] void unavailable(const std::string& what) {
    throw DisplayUnavailable("cannot open a window: " + what + " (" + SDL_GetError() + ")");
}

// The largest rectangle of the picture's shape inside `width` x `height`, centred.
SDL_Rect fitted(int width, int height, monitor::Aspect aspect) {
    const double shape = picture_aspect(aspect);
    int w = width;
    int h = static_cast<int>(std::lround(width / shape));
    if (h > height) {
        h = height;
        w = static_cast<int>(std::lround(height * shape));
    }
    w = std::max(w, 1);
    h = std::max(h, 1);
    return {(width - w) / 2, (height - h) / 2, w, h};
}

bool set(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

}  // namespace

WindowDisplay::VideoSubsystem::VideoSubsystem() {
    // Ctrl-C in the launching terminal ends the process as usual, not via SDL's quit.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // Only a window system someone can see: never SDL's fallbacks that draw nowhere.
    const bool chosen = set("SDL_VIDEODRIVER");
    if (!chosen) {
        if (set("WAYLAND_DISPLAY")) {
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
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        throw DisplayUnavailable("cannot open a window: no X or Wayland display");
    }
}

WindowDisplay::VideoSubsystem::~VideoSubsystem() {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    SDL_Quit();
}

WindowDisplay::WindowDisplay(const DisplaySettings& settings) : settings_(settings) {
    using graphics::Framebuffer;
    int width = Framebuffer::WIDTH;
    int height = static_cast<int>(std::lround(width / picture_aspect(settings.aspect)));
    SDL_Rect usable{};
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
    const monitor::Rgb lit = monitor::lit_colour(settings.phosphor);
    for (std::uint32_t i = 0; i < colour_of_.size(); ++i) {
        const auto channel = [i](std::uint32_t value) { return (value * i + 127U) / 255U; };
        colour_of_[i] = (channel(lit.r) << 16U) | (channel(lit.g) << 8U) | channel(lit.b);
    }
    if (settings.fullscreen) {
        set_fullscreen(true);
    }
    SDL_DisplayMode mode{};
    const int index = SDL_GetWindowDisplayIndex(window_.get());
    if (SDL_GetCurrentDisplayMode(index < 0 ? 0 : index, &mode) == 0 && mode.refresh_rate > 0) {
        refresh_interval_ = std::chrono::nanoseconds(1'000'000'000 / mode.refresh_rate);
    }
}

WindowDisplay::~WindowDisplay() = default;

void WindowDisplay::draw(const graphics::Framebuffer& screen) {
    const auto start = std::chrono::steady_clock::now();
    int width = 0;
    int height = 0;
    SDL_GetRendererOutputSize(renderer_.get(), &width, &height);
    const monitor::PictureRect target = monitor::fit_picture_rect(width, height, settings_.aspect);
    // The picture is scaled here, at the window's own pixels, and copied 1:1: rows stay
    // equally tall and no lit pixel is lost, whatever the size.
    if (!texture_ || texture_width_ != target.width || texture_height_ != target.height) {
        texture_.reset(SDL_CreateTexture(renderer_.get(), SDL_PIXELFORMAT_RGB888,
                                         SDL_TEXTUREACCESS_STREAMING, target.width, target.height));
        if (!texture_) {
            return;
        }
        texture_width_ = target.width;
        texture_height_ = target.height;
    }
    scaler_.scale(screen, target.width, target.height, intensities_);
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(texture_.get(), nullptr, &pixels, &pitch) != 0) {
        return;
    }
    for (int y = 0; y < target.height; ++y) {
        auto* out = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(pixels) +
                                                     static_cast<std::ptrdiff_t>(y) * pitch);
        const std::uint8_t* in =
            intensities_.data() + static_cast<std::ptrdiff_t>(y) * target.width;
        for (int x = 0; x < target.width; ++x) {
            out[x] = colour_of_[in[x]];
        }
    }
    SDL_UnlockTexture(texture_.get());
    const SDL_Rect place{target.x, target.y, target.width, target.height};
    SDL_SetRenderDrawColor(renderer_.get(), 0, 0, 0, 255);
    SDL_RenderClear(renderer_.get());
    SDL_RenderCopy(renderer_.get(), texture_.get(), nullptr, &place);
    SDL_RenderPresent(renderer_.get());
    frame_cost_ = std::chrono::steady_clock::now() - start;
}

WindowDisplay::EventOutcome WindowDisplay::outcome_of(const SDL_Event& event) {
    switch (event.type) {
        case SDL_QUIT:
            return EventOutcome::Close;
        case SDL_KEYDOWN:
            switch (event.key.keysym.sym) {
                case SDLK_ESCAPE:
                case SDLK_q:
                    return EventOutcome::Close;
                case SDLK_F11:
                case SDLK_f:
                    return event.key.repeat == 0 ? EventOutcome::ToggleFullscreen
                                                 : EventOutcome::Nothing;
                default:
                    return EventOutcome::Nothing;
            }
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
    while (SDL_PollEvent(&event) != 0) {
        switch (outcome_of(event)) {
            case EventOutcome::Close:
                throw DisplayClosed();
            case EventOutcome::ToggleFullscreen:
                set_fullscreen(!fullscreen_);
                break;
            case EventOutcome::Redraw:
            case EventOutcome::Nothing:
                break;
        }
    }
}

bool WindowDisplay::window_manager_running() {
    SDL_SysWMinfo info{};
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window_.get(), &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) {
        return true;  // not X: the system's own fullscreen is the one to use
    }
    // A window manager that follows the EWMH standard (which is what handles
    // fullscreen requests) names its check window on the root.
    ::Display* x =
        info.info.x11.display;  // NOLINT(cppcoreguidelines-pro-type-union-access): SDL's API
    const Atom check = XInternAtom(x, "_NET_SUPPORTING_WM_CHECK", True);
    if (check == 0) {
        return false;
    }
    Atom type = 0;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char* value = nullptr;
    const bool found = XGetWindowProperty(x, DefaultRootWindow(x), check, 0, 1, False, XA_WINDOW,
                                          &type, &format, &items, &after, &value) == Success &&
                       type == XA_WINDOW && items == 1;
    if (value != nullptr) {
        XFree(value);
    }
    return found;
}

void WindowDisplay::set_fullscreen(bool on) {
    SDL_Window* window = window_.get();
    if (on == fullscreen_) {
        return;
    }
    if (on) {
        SDL_GetWindowPosition(window, &windowed_.x, &windowed_.y);
        SDL_GetWindowSize(window, &windowed_.w, &windowed_.h);
        if (window_manager_running()) {
            borderless_ = false;
            SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN_DESKTOP);
        } else {
            // With no window manager nobody acts on a fullscreen request: the window
            // itself goes borderless, over the whole display.
            borderless_ = true;
            SDL_Rect bounds{};
            const int index = std::max(SDL_GetWindowDisplayIndex(window), 0);
            if (SDL_GetDisplayBounds(index, &bounds) == 0) {
                SDL_SetWindowBordered(window, SDL_FALSE);
                SDL_SetWindowPosition(window, bounds.x, bounds.y);
                SDL_SetWindowSize(window, bounds.w, bounds.h);
                SDL_RaiseWindow(window);
            }
        }
    } else if (borderless_) {
        SDL_SetWindowBordered(window, SDL_TRUE);
        SDL_SetWindowSize(window, windowed_.w, windowed_.h);
        SDL_SetWindowPosition(window, windowed_.x, windowed_.y);
    } else {
        SDL_SetWindowFullscreen(window, 0);
    }
    fullscreen_ = on;
}

void WindowDisplay::present(const graphics::Framebuffer& screen) {
    poll();
    draw(screen);
}

void WindowDisplay::finish(const graphics::Framebuffer& screen) {
    draw(screen);
    if (settings_.when_done == WhenDone::Close) {
        return;
    }
    SDL_Event event{};
    while (SDL_WaitEvent(&event) != 0) {
        switch (outcome_of(event)) {
            case EventOutcome::Close:
                return;
            case EventOutcome::ToggleFullscreen:
                set_fullscreen(!fullscreen_);
                draw(screen);
                break;
            case EventOutcome::Redraw:
                draw(screen);
                break;
            case EventOutcome::Nothing:
                break;
        }
    }
}

std::unique_ptr<display::Display> make_window_display(const DisplaySettings& settings) {
    return std::make_unique<WindowDisplay>(settings);
}

}  // namespace linetrail::window
