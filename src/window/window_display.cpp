#include "window/window_display.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "graphics/frame_diff.h"
#include "monitor/phosphor.h"
#include "monitor/picture_scale.h"
#include "posix/message_text.h"
#include "window/x_errors.h"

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

// Call this straight after the SDL call that failed: it reads SDL's last error text, which a later
// SDL call may replace.
[[noreturn]] void unavailable(const std::string& what) {
    throw DisplayUnavailable("cannot open a window: " + what + " (" + SDL_GetError() + ")");
}

// A variable that is present but empty counts as not set, so `DISPLAY=` behaves like no DISPLAY.
bool set(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

// The displays SDL was sent to, as the environment names them, so that a message
// says which one could not be reached: "the X display ':9'".
std::string displays_named() {
    std::string named;
    if (set("SDL_VIDEODRIVER")) {
        return std::string("the video driver SDL_VIDEODRIVER names ('") +
               std::getenv("SDL_VIDEODRIVER") + "')";
    }
    if (set("WAYLAND_DISPLAY")) {
        named = std::string("the Wayland display '") + std::getenv("WAYLAND_DISPLAY") + "'";
    }
    if (set("DISPLAY")) {
        named += (named.empty() ? "" : " or ") + std::string("the X display '") +
                 std::getenv("DISPLAY") + "'";
    }
    return named;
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
    // Xlib prints a server's refusal itself ("Authorization required, ..." and a blank
    // line): it is caught, and said in the one line of ours.
    int initialised = -1;
    const std::string said = with_xlib_output_caught(
        [&initialised] { initialised = SDL_InitSubSystem(SDL_INIT_VIDEO); });
    if (initialised != 0) {
        throw DisplayUnavailable("cannot open a window: cannot connect to " +
                                 posix::one_line(displays_named()) + " (" +
                                 (said.empty() ? posix::one_line(SDL_GetError()) : said) + ")");
    }
    const std::string driver = SDL_GetCurrentVideoDriver();
    if (!chosen && (driver == "offscreen" || driver == "dummy")) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        throw DisplayUnavailable("cannot open a window: no X or Wayland display");
    }
    if (driver == "x11") {
        // Xlib's own handlers would print five lines and end the process.
        const char* x_display = std::getenv("DISPLAY");
        install_x_error_handlers(x_display != nullptr ? x_display : "");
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
        const graphics::Rect inside =
            monitor::fit_picture_rect({usable.w, usable.h}, settings.aspect);
        width = inside.width;
        height = inside.height;
    }
    window_.reset(SDL_CreateWindow(TITLE, SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width,
                                   height, SDL_WINDOW_RESIZABLE));
    if (!window_) {
        unavailable("no window");
    }
    // The window system's own framebuffer (X: shared memory the server reads the
    // updated rectangles from), never SDL's default of a GL texture, which software GL
    // redraws and presents whole every frame.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_GetWindowSurface(window_.get()) == nullptr) {
        unavailable("no surface to draw in");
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

// Members go in reverse order of declaration: texture, renderer, window, then the video subsystem.
// SDL needs that order, so keep it when adding or moving fields.
WindowDisplay::~WindowDisplay() = default;

void WindowDisplay::colour(SDL_Surface& surface, graphics::Rect rect) {
    const int width = picture_.width;
    const int bytes_per_pixel = surface.format->BytesPerPixel;
    auto* const pixels = static_cast<std::uint8_t*>(surface.pixels);
    for (int y = rect.y; y < rect.bottom(); ++y) {
        const std::uint8_t* in = intensities_.data() + static_cast<std::ptrdiff_t>(y) * width;
        std::uint8_t* row = pixels + static_cast<std::ptrdiff_t>(picture_.y + y) * surface.pitch;
        if (bytes_per_pixel == 4) {
            auto* out = reinterpret_cast<std::uint32_t*>(row) + picture_.x;
            for (int x = rect.x; x < rect.right(); ++x) {
                out[x] = colour_of_[in[x]];
            }
            continue;
        }
        // Any other depth: each pixel's value in its bytes, as SDL lays them out.
        for (int x = rect.x; x < rect.right(); ++x) {
            const std::uint32_t value = colour_of_[in[x]];
            std::uint8_t* out = row + static_cast<std::ptrdiff_t>(picture_.x + x) * bytes_per_pixel;
            switch (bytes_per_pixel) {
                case 1:
                    *out = static_cast<std::uint8_t>(value);
                    break;
                case 2: {
                    const auto half = static_cast<std::uint16_t>(value);
                    std::memcpy(out, &half, sizeof half);
                    break;
                }
                default:
                    for (int i = 0; i < 3; ++i) {
                        const int shift = SDL_BYTEORDER == SDL_LIL_ENDIAN ? 8 * i : 8 * (2 - i);
                        out[i] = static_cast<std::uint8_t>(value >> static_cast<unsigned>(shift));
                    }
                    break;
            }
        }
    }
}

void WindowDisplay::draw_whole(SDL_Surface& surface, const graphics::Framebuffer& screen) {
    if (surface.format->format != format_) {
        const monitor::Rgb lit = monitor::lit_colour(settings_.phosphor);
        for (std::size_t i = 0; i < colour_of_.size(); ++i) {
            const monitor::Rgb shade = monitor::at_intensity(lit, static_cast<std::uint8_t>(i));
            colour_of_[i] = SDL_MapRGB(surface.format, shade.r, shade.g, shade.b);
        }
        format_ = surface.format->format;
    }
    SDL_FillRect(&surface, nullptr, colour_of_[0]);
    surface_size_ = {surface.w, surface.h};
    picture_ = monitor::fit_picture_rect(surface_size_, settings_.aspect);
    scaler_.scale(screen, picture_.size(), intensities_);
    colour(surface, {0, 0, picture_.width, picture_.height});
}

void WindowDisplay::draw(const graphics::Framebuffer& screen) {
    // Fetched every frame: SDL makes the window a new surface when its size changes.
    SDL_Surface* surface = SDL_GetWindowSurface(window_.get());
    if (surface == nullptr) {
        return;
    }
    const bool whole = needs_whole_ || graphics::Size{surface->w, surface->h} != surface_size_ ||
                       surface->format->format != format_;
    if (!whole) {
        // Only what changed: rectangles joined while another would cost more.
        const std::int64_t pixels = std::int64_t{picture_.width} * picture_.height;
        const auto join_cost = static_cast<int>(std::max<std::int64_t>(
            1, RECT_COST_PIXELS * graphics::Framebuffer::WIDTH * graphics::Framebuffer::HEIGHT /
                   std::max<std::int64_t>(pixels, 1)));
        graphics::changed_rects(drawn_, screen, join_cost, changed_);
        if (changed_.empty()) {
            return;  // nothing moved: nothing to draw or send
        }
    }
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) {
        return;
    }
    sent_.clear();
    if (whole) {
        draw_whole(*surface, screen);
    } else {
        for (const graphics::Rect& change : changed_) {
            const graphics::Rect rect =
                scaler_.scale(screen, picture_.size(), change, intensities_);
            if (!rect.empty()) {
                colour(*surface, rect);
                sent_.push_back(
                    {picture_.x + rect.x, picture_.y + rect.y, rect.width, rect.height});
            }
        }
    }
    if (SDL_MUSTLOCK(surface)) {
        SDL_UnlockSurface(surface);
    }
    drawn_ = screen;
    needs_whole_ = false;
    if (whole) {
        SDL_UpdateWindowSurface(window_.get());
    } else if (!sent_.empty()) {
        SDL_UpdateWindowSurfaceRects(window_.get(), sent_.data(), static_cast<int>(sent_.size()));
    }
}

// Only decides and changes nothing, so poll() and finish() can share the key and event rules yet
// respond in their own way.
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
                    // A held key sends repeated key-down events; counting them would flip
                    // fullscreen back and forth.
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
    if (const int error = take_x_error(); error != 0) {
        // A request on a window destroyed under us, or another X error: the window
        // cannot be trusted to show the run.
        throw DisplayUnavailable("the window failed: X error " + std::to_string(error) +
                                 (error == BadWindow || error == BadDrawable
                                      ? std::string(" (the window went away)")
                                      : std::string()));
    }
    SDL_Event event{};
    while (SDL_PollEvent(&event) != 0) {
        switch (outcome_of(event)) {
            case EventOutcome::Close:
                throw DisplayClosed();
            case EventOutcome::ToggleFullscreen:
                set_fullscreen(!fullscreen_);
                break;
            case EventOutcome::Redraw:
                needs_whole_ = true;
                break;
            case EventOutcome::Nothing:
                break;
        }
    }
}

_XDisplay* WindowDisplay::x_display() {
    SDL_SysWMinfo info{};
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window_.get(), &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) {
        return nullptr;
    }
    return info.info.x11.display;  // NOLINT(cppcoreguidelines-pro-type-union-access): SDL's API
}

bool WindowDisplay::window_manager_running() {
    ::Display* x = x_display();
    if (x == nullptr) {
        return true;  // not X: the system's own fullscreen is the one to use
    }
    // A window manager that follows the EWMH standard (which is what handles
    // fullscreen requests) names its check window on the root.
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

bool WindowDisplay::wait_event(SDL_Event& event) {
    ::Display* x = x_display();
    if (x == nullptr) {
        return SDL_WaitEvent(&event) != 0;
    }
    // On X the wait is on the connection itself, not SDL_WaitEvent: SDL wakes such a
    // wait by sending the window a message over a second connection, which the server
    // may take after the window's destruction and answer with an error that, at SDL's
    // shutdown, ends the process with status 1.
    while (SDL_PollEvent(&event) == 0) {
        if (XPending(x) == 0) {
            pollfd connection{ConnectionNumber(x), POLLIN, 0};
            if (::poll(&connection, 1, -1) < 0 && errno != EINTR) {
                return false;
            }
        }
        SDL_PumpEvents();
    }
    return true;
}

void WindowDisplay::set_fullscreen(bool on) {
    SDL_Window* window = window_.get();
    // Besides saving work, this protects windowed_: entering fullscreen twice would overwrite the
    // saved geometry with the full display's.
    if (on == fullscreen_) {
        return;
    }
    if (on) {
        SDL_GetWindowPosition(window, &windowed_.x, &windowed_.y);
        SDL_GetWindowSize(window, &windowed_.w, &windowed_.h);
        // The chosen route is remembered in borderless_ so that leaving undoes the same one, even
        // if a window manager has started or stopped since.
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
        // SDL restores the earlier size and position itself on this route; windowed_ serves only
        // the borderless one.
        SDL_SetWindowFullscreen(window, 0);
    }
    fullscreen_ = on;
}

// Polling first means a toggle takes effect before the picture is fitted, and a close request
// throws before anything is drawn.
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
    while (wait_event(event)) {
        switch (outcome_of(event)) {
            case EventOutcome::Close:
                return;
            case EventOutcome::ToggleFullscreen:
                set_fullscreen(!fullscreen_);
                needs_whole_ = true;
                draw(screen);
                break;
            case EventOutcome::Redraw:
                needs_whole_ = true;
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
