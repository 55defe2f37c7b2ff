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

// 32 characters are ample: a 64-bit id needs "0x", 16 digits and the terminator, 19 in all.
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
    // The real root is the answer unless a marked child turns up; the loop stops at the first one.
    Window found = root;
    if (XQueryTree(x, root, &parent, &parent, &children, &count) != 0) {
        for (unsigned i = 0; i < count && found == root; ++i) {
            Atom type = 0;
            int format = 0;
            unsigned long items = 0;
            unsigned long after = 0;
            unsigned char* value = nullptr;
            // A child may be destroyed after XQueryTree() listed it. The request then fails and
            // its error is merely recorded, which the constructor clears before checking its own
            // window.
            if (XGetWindowProperty(x, children[i], mark, 0, 1, False, XA_WINDOW, &type, &format,
                                   &items, &after, &value) == Success &&
                type == XA_WINDOW && format == 32 && items == 1 && value != nullptr) {
                // Xlib hands over 32-bit properties as an array of long, even where long has 64
                // bits, so reading a whole Window is right. The id is copied before the buffer is
                // freed.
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

// An image header over pixels of ours: XDestroyImage would free them.
struct ImageHeaderCloser {
    void operator()(XImage* image) const {
        image->data = nullptr;
        XDestroyImage(image);
    }
};
using ImageHeader = std::unique_ptr<XImage, ImageHeaderCloser>;

// The bytes a row of `width` pixels of `bits_per_pixel` takes, padded to 32 bits.
std::size_t bytes_per_line(int width, int bits_per_pixel) {
    const auto bits = static_cast<std::size_t>(width) * static_cast<std::size_t>(bits_per_pixel);
    return (bits + 31) / 32 * 4;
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
    root_ = attributes.root;
    gc_ = XCreateGC(x, window_, 0, nullptr);
    // Xlib knows how many bits a pixel of this depth takes in an image.
    const ImageHeader probe(XCreateImage(x, attributes.visual, static_cast<unsigned>(depth_),
                                         ZPixmap, 0, nullptr, 1, 1, 32, 0));
    if (!probe) {
        throw DisplayUnavailable("cannot draw in " + name_ +
                                 ": Xlib cannot make an image of depth " + std::to_string(depth_));
    }
    bits_per_pixel_ = probe->bits_per_pixel;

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
    // The letterbox is filled in the darkest colour.
    XSetForeground(x, gc_, pixel_of_[0]);
    resize(attributes.width, attributes.height);
}

X11WindowDisplay::~X11WindowDisplay() {
    if (gc_ != nullptr) {
        XFreeGC(x_.get(), gc_);
    }
}

void X11WindowDisplay::resize(int width, int height) {
    width_ = std::max(width, 1);
    height_ = std::max(height, 1);
    picture_ = monitor::fit_picture_rect({width_, height_}, settings_.aspect);
    needs_whole_ = true;
}

graphics::Rect X11WindowDisplay::on_screen() {
    ::Display* x = x_.get();
    const graphics::Rect window{0, 0, width_, height_};
    int left = 0;
    int top = 0;
    Window child = 0;
    Window root = 0;
    int root_x = 0;
    int root_y = 0;
    unsigned root_width = 0;
    unsigned root_height = 0;
    unsigned border = 0;
    unsigned depth = 0;
    if (XTranslateCoordinates(x, window_, root_, 0, 0, &left, &top, &child) == 0 ||
        XGetGeometry(x, root_, &root, &root_x, &root_y, &root_width, &root_height, &border,
                     &depth) == 0) {
        return window;  // the error, if any, is reported by check_errors
    }
    return graphics::intersected(
        window, {-left, -top, static_cast<int>(root_width), static_cast<int>(root_height)});
}

void X11WindowDisplay::send(const Framebuffer& screen, graphics::Rect part) {
    if (part.empty()) {
        return;
    }
    // As many rows a band as fit the budget both as intensities and as pixels; at
    // least one, which fits, since a row is at most 32767 pixels of 32 bits.
    const std::size_t line = bytes_per_line(part.width, bits_per_pixel_);
    const std::size_t budget_rows =
        std::min(BAND_BYTES / line, BAND_BYTES / static_cast<std::size_t>(part.width));
    const int rows = static_cast<int>(
        std::clamp<std::size_t>(budget_rows, 1, static_cast<std::size_t>(part.height)));
    band_.resize(line * static_cast<std::size_t>(rows));
    ::Display* x = x_.get();
    const ImageHeader image(XCreateImage(x, static_cast<Visual*>(visual_),
                                         static_cast<unsigned>(depth_), ZPixmap, 0, band_.data(),
                                         static_cast<unsigned>(part.width),
                                         static_cast<unsigned>(rows), 32, static_cast<int>(line)));
    if (!image) {
        lost("cannot make an image of " + std::to_string(part.width) + "x" + std::to_string(rows));
    }
    const bool direct =
        image->bits_per_pixel == 32 &&
        image->byte_order == (std::endian::native == std::endian::little ? LSBFirst : MSBFirst);
    for (int top = part.y; top < part.bottom(); top += rows) {
        const graphics::Rect band{part.x, top, part.width, std::min(rows, part.bottom() - top)};
        (void)scaler_.scale_part(screen, picture_.size(), band, levels_);
        const std::uint8_t* in = levels_.data();
        for (int y = 0; y < band.height; ++y, in += band.width) {
            if (direct) {
                // The band is at most BAND_BYTES, so its offsets fit Xlib's int.
                auto* out = reinterpret_cast<std::uint32_t*>(band_.data() +
                                                             line * static_cast<std::size_t>(y));
                for (int i = 0; i < band.width; ++i) {
                    out[i] = static_cast<std::uint32_t>(pixel_of_[in[i]]);
                }
            } else {
                for (int i = 0; i < band.width; ++i) {
                    XPutPixel(image.get(), i, y, pixel_of_[in[i]]);
                }
            }
        }
        XPutImage(x, window_, gc_, image.get(), 0, 0, picture_.x + band.x, picture_.y + band.y,
                  static_cast<unsigned>(band.width), static_cast<unsigned>(band.height));
    }
}

void X11WindowDisplay::draw(const Framebuffer& screen, bool whole) {
    ::Display* x = x_.get();
    // The window's part that can be seen, in the picture's coordinates.
    const auto seen = [this] {
        return graphics::intersected(
            {visible_.x - picture_.x, visible_.y - picture_.y, visible_.width, visible_.height},
            {0, 0, picture_.width, picture_.height});
    };
    if (whole || needs_whole_) {
        const auto start = std::chrono::steady_clock::now();
        visible_ = on_screen();
        // The letterbox: the window around the picture, in black, filled by the server.
        const graphics::Rect around[] = {
            {0, 0, width_, picture_.y},
            {0, picture_.bottom(), width_, height_ - picture_.bottom()},
            {0, picture_.y, picture_.x, picture_.height},
            {picture_.right(), picture_.y, width_ - picture_.right(), picture_.height},
        };
        for (const graphics::Rect& side : around) {
            const graphics::Rect fill = graphics::intersected(side, visible_);
            if (!fill.empty()) {
                XFillRectangle(x, window_, gc_, fill.x, fill.y, static_cast<unsigned>(fill.width),
                               static_cast<unsigned>(fill.height));
            }
        }
        send(screen, seen());
        needs_whole_ = false;
        XFlush(x);
        last_whole_ = std::chrono::steady_clock::now();
        whole_took_ = last_whole_ - start;
    } else {
        // Only what changed since the last frame is scaled and goes to the server, as
        // rectangles joined while another request would cost more.
        const std::int64_t pixels = std::int64_t{picture_.width} * picture_.height;
        const auto join_cost = static_cast<int>(std::max<std::int64_t>(
            1, RECT_COST_PIXELS * Framebuffer::WIDTH * Framebuffer::HEIGHT / pixels));
        graphics::changed_rects(drawn_, screen, join_cost, changed_);
        const graphics::Rect visible = seen();
        for (const graphics::Rect& change : changed_) {
            send(screen, graphics::intersected(scaler_.reach(picture_.size(), change), visible));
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
                // Resized, or moved: either may bring another part of it on the screen.
                if (event.xconfigure.window == window_) {
                    if (event.xconfigure.width != width_ || event.xconfigure.height != height_) {
                        resize(event.xconfigure.width, event.xconfigure.height);
                    }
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
    const auto interval = std::max<std::chrono::steady_clock::duration>(
        WHOLE_PICTURE_INTERVAL, whole_took_ * (WHOLE_PICTURE_SHARE - 1));
    if (have_screen_ && (redraw || now - last_whole_ >= interval)) {
        draw(last_screen_, true);
    }
}

void X11WindowDisplay::present(const Framebuffer& screen) {
    poll();
    last_screen_ = screen;
    have_screen_ = true;
    draw(screen, false);
}

// Draws the last screen and returns at once, whatever when_done says; the window stays with its
// owner.
void X11WindowDisplay::finish(const Framebuffer& screen) {
    present(screen);
}

}  // namespace linetrail::window
