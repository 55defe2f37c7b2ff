#include "window/x11_window_display.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cerrno>  // program_invocation_short_name, glibc's name of the program
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "graphics/frame_diff.h"
#include "monitor/phosphor.h"
#include "posix/message_text.h"
#include "window/x_errors.h"

// Xlib last: its macros (None, Status, Bool, ...) would clash with the headers above.
// clang-format off
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
// clang-format on

namespace linetrail::window {

using display::DisplayUnavailable;
using graphics::Framebuffer;

namespace {

std::string hex(unsigned long id) {
    std::array<char, 32> text{};
    (void)std::snprintf(text.data(), text.size(), "0x%lx", id);
    return text.data();
}

// The window a program drawing "on the root" should use: the one a desktop or a
// screensaver marks with __SWM_VROOT, if any child of the root has the mark.
Window virtual_root(::Display* x) {
    const Window root = DefaultRootWindow(x);
    const Atom mark = XInternAtom(x, "__SWM_VROOT", False);
    Window parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    Window found = root;
    if (XQueryTree(x, root, &parent, &parent, &children, &count) != 0) {
        for (unsigned i = 0; i < count && found == root; ++i) {
            Atom type = 0;
            int format = 0;
            unsigned long items = 0;
            unsigned long after = 0;
            unsigned char* value = nullptr;
            if (XGetWindowProperty(x, children[i], mark, 0, 1, False, XA_WINDOW, &type, &format,
                                   &items, &after, &value) == Success &&
                type == XA_WINDOW && format == 32 && items == 1 && value != nullptr) {
                found = *reinterpret_cast<Window*>(value);
            }
            if (value != nullptr) {
                XFree(value);
            }
        }
        if (children != nullptr) {
            XFree(children);
        }
    }
    return found;
}

// The pixel value of `colour` in a true- or direct-colour visual.
unsigned long true_colour(const Visual& visual, monitor::Rgb colour) {
    const auto channel = [](unsigned long mask, unsigned value) -> unsigned long {
        if (mask == 0) {
            return 0;
        }
        const int shift = std::countr_zero(mask);
        const unsigned long largest = mask >> static_cast<unsigned>(shift);
        return ((static_cast<unsigned long>(value) * largest + 127UL) / 255UL)
               << static_cast<unsigned>(shift);
    };
    return channel(visual.red_mask, colour.r) | channel(visual.green_mask, colour.g) |
           channel(visual.blue_mask, colour.b);
}

}  // namespace

void X11WindowDisplay::DisplayCloser::operator()(_XDisplay* display) const {
    XCloseDisplay(display);
}

X11WindowDisplay::X11WindowDisplay(const display::DisplaySettings& settings, WindowTarget target)
    : settings_(settings) {
    const char* name = std::getenv("DISPLAY");
    if (name == nullptr || *name == '\0') {
        throw DisplayUnavailable("cannot draw in an X window: DISPLAY is not set");
    }
    std::string said;
    said = with_xlib_output_caught([this] { x_.reset(XOpenDisplay(nullptr)); });
    if (!x_) {
        throw DisplayUnavailable("cannot open the X display '" + posix::one_line(name) + "'" +
                                 (said.empty() ? std::string() : ": " + said));
    }
    ::Display* x = x_.get();
    install_x_error_handlers(name);
    window_ = target.kind == WindowTarget::Kind::Id ? target.id : virtual_root(x);
    name_ = "window " + hex(window_);

    (void)take_x_error();
    XWindowAttributes attributes{};
    const bool exists = XGetWindowAttributes(x, window_, &attributes) != 0;
    if (exists) {
        XSelectInput(x, window_, StructureNotifyMask | ExposureMask);
        XSync(x, False);
    }
    if (!exists || take_x_error() != 0) {
        throw DisplayUnavailable("cannot draw in " + name_ + ": there is no such window on '" +
                                 posix::one_line(name) + "'");
    }
    visual_ = attributes.visual;
    depth_ = attributes.depth;
    gc_ = XCreateGC(x, window_, 0, nullptr);

    const auto& visual = *attributes.visual;
    const monitor::Rgb lit = monitor::lit_colour(settings_.phosphor);
    if (visual.c_class == TrueColor || visual.c_class == DirectColor) {
        for (unsigned i = 0; i < pixel_of_.size(); ++i) {
            pixel_of_[i] =
                true_colour(visual, monitor::at_intensity(lit, static_cast<std::uint8_t>(i)));
        }
    } else {
        // A colour map: black and the lit colour, nearest to what it can hold.
        XColor dark{};
        XColor bright{};
        bright.red = static_cast<unsigned short>(lit.r * 257U);
        bright.green = static_cast<unsigned short>(lit.g * 257U);
        bright.blue = static_cast<unsigned short>(lit.b * 257U);
        const unsigned long black = XAllocColor(x, attributes.colormap, &dark) != 0
                                        ? dark.pixel
                                        : BlackPixel(x, DefaultScreen(x));
        const unsigned long white = XAllocColor(x, attributes.colormap, &bright) != 0
                                        ? bright.pixel
                                        : WhitePixel(x, DefaultScreen(x));
        for (unsigned i = 0; i < pixel_of_.size(); ++i) {
            pixel_of_[i] = i >= 128 ? white : black;
        }
    }
    resize(attributes.width, attributes.height);
}

X11WindowDisplay::~X11WindowDisplay() {
    if (image_ != nullptr) {
        image_->data = nullptr;  // the pixels are ours
        XDestroyImage(image_);
    }
    if (gc_ != nullptr) {
        XFreeGC(x_.get(), gc_);
    }
}

void X11WindowDisplay::resize(int width, int height) {
    width_ = std::max(width, 1);
    height_ = std::max(height, 1);
    if (image_ != nullptr) {
        image_->data = nullptr;
        XDestroyImage(image_);
        image_ = nullptr;
    }
    image_ = XCreateImage(x_.get(), static_cast<Visual*>(visual_), static_cast<unsigned>(depth_),
                          ZPixmap, 0, nullptr, static_cast<unsigned>(width_),
                          static_cast<unsigned>(height_), 32, 0);
    if (image_ == nullptr) {
        lost("cannot make an image of " + std::to_string(width_) + "x" + std::to_string(height_));
    }
    pixels_.assign(
        static_cast<std::size_t>(image_->bytes_per_line) * static_cast<std::size_t>(height_), 0);
    image_->data = pixels_.data();
    for (int y = 0; y < height_; ++y) {
        for (int x = 0; x < width_; ++x) {
            XPutPixel(image_, x, y, pixel_of_[0]);
        }
    }
    picture_ = monitor::fit_picture_rect({width_, height_}, settings_.aspect);
    needs_whole_ = true;
}

void X11WindowDisplay::put_pixels(graphics::Rect rect) {
    const auto width = static_cast<std::size_t>(picture_.width);
    const bool direct =
        image_->bits_per_pixel == 32 &&
        image_->byte_order == (std::endian::native == std::endian::little ? LSBFirst : MSBFirst);
    for (int row = rect.y; row < rect.bottom(); ++row) {
        const std::uint8_t* in = scaled_.data() + static_cast<std::size_t>(row) * width;
        const int y = picture_.y + row;
        if (direct) {
            auto* out =
                reinterpret_cast<std::uint32_t*>(image_->data + static_cast<std::ptrdiff_t>(y) *
                                                                    image_->bytes_per_line) +
                picture_.x;
            for (int i = rect.x; i < rect.right(); ++i) {
                out[i] = static_cast<std::uint32_t>(pixel_of_[in[i]]);
            }
        } else {
            for (int i = rect.x; i < rect.right(); ++i) {
                XPutPixel(image_, picture_.x + i, y, pixel_of_[in[i]]);
            }
        }
    }
}

void X11WindowDisplay::draw(const Framebuffer& screen, bool whole) {
    ::Display* x = x_.get();
    if (whole || needs_whole_) {
        scaler_.scale(screen, picture_.size(), scaled_);
        put_pixels({0, 0, picture_.width, picture_.height});
        XPutImage(x, window_, gc_, image_, 0, 0, 0, 0, static_cast<unsigned>(width_),
                  static_cast<unsigned>(height_));
        needs_whole_ = false;
        last_whole_ = std::chrono::steady_clock::now();
    } else {
        // Only what changed since the last frame is scaled and goes to the server, as
        // rectangles joined while another request would cost more.
        const std::int64_t pixels = std::int64_t{picture_.width} * picture_.height;
        const auto join_cost = static_cast<int>(std::max<std::int64_t>(
            1, RECT_COST_PIXELS * Framebuffer::WIDTH * Framebuffer::HEIGHT / pixels));
        graphics::changed_rects(drawn_, screen, join_cost, changed_);
        for (const graphics::Rect& change : changed_) {
            const graphics::Rect rect = scaler_.scale(screen, picture_.size(), change, scaled_);
            if (rect.empty()) {
                continue;
            }
            put_pixels(rect);
            XPutImage(x, window_, gc_, image_, picture_.x + rect.x, picture_.y + rect.y,
                      picture_.x + rect.x, picture_.y + rect.y, static_cast<unsigned>(rect.width),
                      static_cast<unsigned>(rect.height));
        }
    }
    drawn_ = screen;
    XFlush(x);
}

void X11WindowDisplay::check_errors() {
    const int error = take_x_error();
    if (error == 0) {
        return;
    }
    if (error == BadWindow || error == BadDrawable) {
        lost("the " + name_ + " went away");
    }
    std::array<char, 128> text{};
    XGetErrorText(x_.get(), error, text.data(), static_cast<int>(text.size()));
    lost("X error drawing in " + name_ + ": " + text.data());
}

void X11WindowDisplay::lost(const std::string& why) const {
    throw WindowLost(why);
}

void X11WindowDisplay::poll() {
    ::Display* x = x_.get();
    bool redraw = false;
    while (XPending(x) > 0) {
        XEvent event{};
        XNextEvent(x, &event);
        switch (event.type) {
            case ConfigureNotify:
                if (event.xconfigure.window == window_ &&
                    (event.xconfigure.width != width_ || event.xconfigure.height != height_)) {
                    resize(event.xconfigure.width, event.xconfigure.height);
                    redraw = true;
                }
                break;
            case Expose:
                redraw = redraw || event.xexpose.count == 0;
                break;
            case MapNotify:
                // Whatever its owner showed before mapping it may still be there.
                redraw = true;
                break;
            case DestroyNotify:
                if (event.xdestroywindow.window == window_) {
                    lost("the " + name_ + " went away");
                }
                break;
            default:
                break;
        }
    }
    check_errors();
    // The owner may draw in its window (clear it, paint a background) without any
    // event telling us: the whole picture is sent again now and then.
    const auto now = std::chrono::steady_clock::now();
    if (have_screen_ && (redraw || now - last_whole_ >= WHOLE_PICTURE_INTERVAL)) {
        draw(last_screen_, true);
    }
}

void X11WindowDisplay::present(const Framebuffer& screen) {
    poll();
    last_screen_ = screen;
    have_screen_ = true;
    draw(screen, false);
}

void X11WindowDisplay::finish(const Framebuffer& screen) {
    present(screen);
}

}  // namespace linetrail::window
