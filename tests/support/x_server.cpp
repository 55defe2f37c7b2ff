#include "x_server.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <map>
#include <memory>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "child_process.h"
#include "machine_needs.h"

// Xlib last: its macros (None, Status, ...) would clash with the headers above.
// clang-format off
#include <X11/Xlib.h>
#include <X11/Xutil.h>
// clang-format on

namespace linetrail::testing {
namespace {

using namespace std::chrono_literals;

// A window may vanish between two requests about it (a test destroys one, a program
// ends); such an error only means "no such window".
int ignore_x_error(::Display* /*display*/, XErrorEvent* /*error*/) {
    return 0;
}

// Reads up to the first newline from `fd`, for at most `timeout`.
std::string read_line(int fd, std::chrono::milliseconds timeout) {
    std::string line;
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (line.find('\n') == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            end - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            break;
        }
        pollfd ready{fd, POLLIN, 0};
        const int polled = ::poll(&ready, 1, static_cast<int>(left.count()));
        if (polled < 0 && errno == EINTR) {
            continue;
        }
        if (polled <= 0) {
            break;
        }
        std::array<char, 64> buffer{};
        const ssize_t got = ::read(fd, buffer.data(), buffer.size());
        if (got <= 0) {
            break;
        }
        line.append(buffer.data(), static_cast<std::size_t>(got));
    }
    return line.substr(0, line.find('\n'));
}

struct XFreeDeleter {
    void operator()(void* data) const { XFree(data); }
};

}  // namespace

XServer::XServer(int width, int height, std::vector<std::string> run_as, int depth) {
    if (const std::string missing = missing_from_machine({{"Xvfb", "xvfb"}}); !missing.empty()) {
        throw std::runtime_error(missing);
    }
    std::array<int, 2> pipe{};
    if (::pipe2(pipe.data(), O_CLOEXEC) != 0) {
        throw std::system_error(errno, std::generic_category(), "pipe");
    }
    // Xvfb writes the display number it took to its standard output (descriptor 1)
    // once it accepts connections.
    std::vector<std::string> arguments = std::move(run_as);
    for (std::string word :
         {std::string("Xvfb"), std::string("-displayfd"), std::string("1"),
          std::string("-nolisten"), std::string("tcp"), std::string("-noreset"),
          std::string("-screen"), std::string("0"),
          std::to_string(width) + "x" + std::to_string(height) + "x" + std::to_string(depth)}) {
        arguments.push_back(std::move(word));
    }
    Command command(std::move(arguments));
    command.stdout_stream = Stream::to(pipe[1]);
    try {
        server_ = std::make_unique<Child>(command);
    } catch (...) {
        ::close(pipe[0]);
        ::close(pipe[1]);
        throw;
    }
    ::close(pipe[1]);
    const std::string number = read_line(pipe[0], 30s);
    ::close(pipe[0]);
    if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos) {
        const Outcome outcome = server_->kill();
        throw std::runtime_error("Xvfb named no display: " + describe(outcome));
    }
    display_ = ":" + number;
    XSetErrorHandler(ignore_x_error);
    connection_ = XOpenDisplay(display_.c_str());
    if (connection_ == nullptr) {
        (void)server_->kill();
        throw std::runtime_error("cannot connect to the test's X server " + display_);
    }
}

bool XServer::send_signal(int signal_number) {
    return server_->send_signal(signal_number);
}

XServer::~XServer() {
    // A stopped server would hold back closing the connection and its own end.
    (void)server_->send_signal(SIGCONT);
    if (connection_ != nullptr) {
        XCloseDisplay(connection_);
    }
    // Terminated, the server removes its socket and lock file.
    if (server_->send_signal(SIGTERM) && !server_->wait(10s)) {
        (void)server_->kill();
    }
}

unsigned long XServer::root() const {
    return DefaultRootWindow(connection_);
}

unsigned long XServer::create_window(int width, int height) {
    ::Display* x = connection_;
    const Window window =
        XCreateSimpleWindow(x, DefaultRootWindow(x), 0, 0, static_cast<unsigned>(width),
                            static_cast<unsigned>(height), 0, BlackPixel(x, 0), BlackPixel(x, 0));
    XMapWindow(x, window);
    XSync(x, False);
    return window;
}

void XServer::resize(unsigned long window, int width, int height) {
    XMoveResizeWindow(connection_, window, 0, 0, static_cast<unsigned>(width),
                      static_cast<unsigned>(height));
    XSync(connection_, False);
}

void XServer::place(unsigned long window, graphics::Rect where) {
    XMoveResizeWindow(connection_, window, where.x, where.y, static_cast<unsigned>(where.width),
                      static_cast<unsigned>(where.height));
    XSync(connection_, False);
}

void XServer::destroy(unsigned long window) {
    XDestroyWindow(connection_, window);
    XSync(connection_, False);
}

std::vector<unsigned long> XServer::top_level_windows() {
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    std::vector<unsigned long> windows;
    if (XQueryTree(connection_, DefaultRootWindow(connection_), &root, &parent, &children,
                   &count) != 0) {
        const std::unique_ptr<Window, XFreeDeleter> held(children);
        windows.assign(children, children + count);
    }
    return windows;
}

std::optional<unsigned long> XServer::find_window(std::string_view title) {
    // Depth first from the root: a window manager, where one runs, puts the window
    // it frames below a window of its own.
    std::vector<Window> pending{DefaultRootWindow(connection_)};
    while (!pending.empty()) {
        const Window parent = pending.back();
        pending.pop_back();
        Window root = 0;
        Window up = 0;
        Window* children = nullptr;
        unsigned count = 0;
        if (XQueryTree(connection_, parent, &root, &up, &children, &count) == 0) {
            continue;
        }
        const std::unique_ptr<Window, XFreeDeleter> held(children);
        for (unsigned i = 0; i < count; ++i) {
            char* name = nullptr;
            if (XFetchName(connection_, children[i], &name) != 0 && name != nullptr) {
                const std::unique_ptr<char, XFreeDeleter> held_name(name);
                if (title == name) {
                    return children[i];
                }
            }
            pending.push_back(children[i]);
        }
    }
    return std::nullopt;
}

std::optional<unsigned long> XServer::wait_for_window(std::string_view title,
                                                      std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (const auto window = find_window(title)) {
            XWindowAttributes attributes{};
            if (XGetWindowAttributes(connection_, *window, &attributes) != 0 &&
                attributes.map_state == IsViewable) {
                return window;
            }
        }
        if (std::chrono::steady_clock::now() >= end) {
            return std::nullopt;
        }
        std::this_thread::sleep_for(50ms);
    }
}

std::optional<Capture> XServer::capture(unsigned long window) {
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(connection_, window, &attributes) == 0) {
        return std::nullopt;
    }
    return capture(window, {0, 0, attributes.width, attributes.height});
}

std::optional<Capture> XServer::capture(unsigned long window, graphics::Rect part) {
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(connection_, window, &attributes) == 0 ||
        attributes.map_state != IsViewable) {
        return std::nullopt;
    }
    XImage* image =
        XGetImage(connection_, window, part.x, part.y, static_cast<unsigned>(part.width),
                  static_cast<unsigned>(part.height), AllPlanes, ZPixmap);
    if (image == nullptr) {
        return std::nullopt;
    }
    // A true-colour pixel is its colour; any other is an entry of the colour map.
    const bool true_colour =
        attributes.visual->c_class == TrueColor || attributes.visual->c_class == DirectColor;
    std::map<unsigned long, std::uint32_t> colour_of;
    const auto colour = [&](unsigned long pixel) -> std::uint32_t {
        if (true_colour) {
            return static_cast<std::uint32_t>(pixel & 0xFFFFFF);
        }
        const auto [at, added] = colour_of.try_emplace(pixel, 0);
        if (added) {
            XColor entry{};
            entry.pixel = pixel;
            XQueryColor(connection_, attributes.colormap, &entry);
            at->second = (static_cast<std::uint32_t>(entry.red >> 8U) << 16U) |
                         (static_cast<std::uint32_t>(entry.green >> 8U) << 8U) |
                         static_cast<std::uint32_t>(entry.blue >> 8U);
        }
        return at->second;
    };
    Capture capture{part.width, part.height, {}};
    capture.pixels.reserve(static_cast<std::size_t>(capture.width) *
                           static_cast<std::size_t>(capture.height));
    for (int y = 0; y < capture.height; ++y) {
        for (int x = 0; x < capture.width; ++x) {
            capture.pixels.push_back(colour(XGetPixel(image, x, y)));
        }
    }
    XDestroyImage(image);
    return capture;
}

void XServer::press_key(unsigned long window, unsigned long keysym) {
    for (const int type : {KeyPress, KeyRelease}) {
        XEvent event{};
        event.xkey.type = type;
        event.xkey.window = window;
        event.xkey.root = DefaultRootWindow(connection_);
        event.xkey.keycode = XKeysymToKeycode(connection_, keysym);
        event.xkey.same_screen = True;
        event.xkey.time = CurrentTime;
        XSendEvent(connection_, window, True, type == KeyPress ? KeyPressMask : KeyReleaseMask,
                   &event);
    }
    XFlush(connection_);
}

void XServer::close_window(unsigned long window) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(connection_, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] =
        static_cast<long>(XInternAtom(connection_, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(connection_, window, False, NoEventMask, &event);
    XFlush(connection_);
}

void XServer::kill_server() {
    if (connection_ != nullptr) {
        XSetCloseDownMode(connection_, RetainPermanent);
        XCloseDisplay(connection_);
        connection_ = nullptr;
    }
    (void)server_->kill();
}

}  // namespace linetrail::testing
