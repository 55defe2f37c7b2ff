#include "x_server.h"

#include <poll.h>
#include <unistd.h>

#include <array>
#include <csignal>
#include <thread>

// Xlib last: its macros (None, Status, ...) would clash with the headers above.
// clang-format off
#include <X11/Xlib.h>
#include <X11/Xutil.h>
// clang-format on

namespace linetrail::testing {
namespace {

// Windows may vanish between two requests about them (a test destroys one); such an
// error only means "no such window", and must not end the test program as Xlib's
// default handler would.
int ignore_x_error(::Display* /*display*/, XErrorEvent* /*error*/) {
    return 0;
}

// The display number Xvfb writes once it is ready, or nothing within `timeout`.
std::optional<std::string> read_display_number(int fd, std::chrono::milliseconds timeout) {
    std::string text;
    const auto until = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < until) {
        pollfd ready{fd, POLLIN, 0};
        if (::poll(&ready, 1, 100) <= 0) {
            continue;
        }
        char c = 0;
        if (::read(fd, &c, 1) != 1) {
            return std::nullopt;
        }
        if (c == '\n') {
            return text;
        }
        text.push_back(c);
    }
    return std::nullopt;
}

}  // namespace

VirtualXServer::VirtualXServer(int width, int height, std::vector<std::string> run_as) {
    std::array<int, 2> pipe_ends{};
    if (::pipe(pipe_ends.data()) != 0) {
        return;
    }
    std::vector<std::string> arguments = std::move(run_as);
    for (const std::string& word :
         {std::string("Xvfb"), std::string("-displayfd"), std::string("1"), std::string("-screen"),
          std::string("0"), std::to_string(width) + "x" + std::to_string(height) + "x24",
          std::string("-nolisten"), std::string("tcp"), std::string("-noreset")}) {
        arguments.push_back(word);
    }
    Command command(arguments);
    command.stdout_stream = Stream::to(pipe_ends[1]);
    command.stderr_stream = Stream::null();
    server_ = std::make_unique<Child>(command);
    ::close(pipe_ends[1]);
    const auto number = read_display_number(pipe_ends[0], std::chrono::seconds(30));
    ::close(pipe_ends[0]);
    if (!number) {
        return;
    }
    name_ = ":" + *number;
    XSetErrorHandler(ignore_x_error);
    connection_ = XOpenDisplay(name_.c_str());
}

VirtualXServer::~VirtualXServer() {
    if (connection_ != nullptr) {
        XCloseDisplay(connection_);
    }
}

unsigned long VirtualXServer::root() const {
    return DefaultRootWindow(connection_);
}

unsigned long VirtualXServer::create_window(int width, int height) {
    ::Display* x = connection_;
    const Window window =
        XCreateSimpleWindow(x, DefaultRootWindow(x), 0, 0, static_cast<unsigned>(width),
                            static_cast<unsigned>(height), 0, BlackPixel(x, 0), BlackPixel(x, 0));
    XMapWindow(x, window);
    XSync(x, False);
    return window;
}

void VirtualXServer::resize(unsigned long window, int width, int height) {
    XMoveResizeWindow(connection_, window, 0, 0, static_cast<unsigned>(width),
                      static_cast<unsigned>(height));
    XSync(connection_, False);
}

void VirtualXServer::destroy(unsigned long window) {
    XDestroyWindow(connection_, window);
    XSync(connection_, False);
}

std::vector<unsigned long> VirtualXServer::top_level_windows() {
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    std::vector<unsigned long> windows;
    if (XQueryTree(connection_, DefaultRootWindow(connection_), &root, &parent, &children,
                   &count) != 0) {
        windows.assign(children, children + count);
        XFree(children);
    }
    return windows;
}

std::optional<Capture> VirtualXServer::capture(unsigned long window) {
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(connection_, window, &attributes) == 0 ||
        attributes.map_state != IsViewable) {
        return std::nullopt;
    }
    XImage* image = XGetImage(connection_, window, 0, 0, static_cast<unsigned>(attributes.width),
                              static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    if (image == nullptr) {
        return std::nullopt;
    }
    Capture capture{attributes.width, attributes.height, {}};
    capture.pixels.reserve(static_cast<std::size_t>(capture.width) *
                           static_cast<std::size_t>(capture.height));
    for (int y = 0; y < capture.height; ++y) {
        for (int x = 0; x < capture.width; ++x) {
            capture.pixels.push_back(static_cast<std::uint32_t>(XGetPixel(image, x, y) & 0xFFFFFF));
        }
    }
    XDestroyImage(image);
    return capture;
}

void VirtualXServer::kill_server() {
    // Our own connection goes first: Xlib ends a program whose server vanishes. Our
    // windows stay, so that a client drawing in them sees the server go, not them.
    if (connection_ != nullptr) {
        XSetCloseDownMode(connection_, RetainPermanent);
        XCloseDisplay(connection_);
        connection_ = nullptr;
    }
    if (server_) {
        (void)server_->kill();
    }
}

}  // namespace linetrail::testing
