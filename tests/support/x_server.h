#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "graphics/rect.h"
#include "pixel_grid.h"

// Xlib's types, declared here so its macros stay out of the tests' own code.
// NOLINTNEXTLINE(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp): Xlib's name
struct _XDisplay;

namespace linetrail::testing {

class Child;

// An X server of the test's own, with a connection to it: Xvfb on a display number it
// picks for itself (-displayfd), so tests run side by side never share or race for
// one. It listens on its local socket only, runs no window manager, and goes
// (terminated, then killed) with this object. Requests about a window that has just
// gone fail quietly (nothing, an empty answer) instead of ending the test program as
// Xlib's default error handler would.
class XServer {
  public:
    // `run_as`: a command prefix that starts the server as another user (e.g.
    // runuser); empty for ourselves. `depth`: of the screen, 24 (true colour) or 8 (a
    // colour map). Throws std::runtime_error when Xvfb is not installed (one line
    // naming its package), cannot be started, names no display within 30 seconds, or
    // cannot be connected to.
    explicit XServer(int width = 1024, int height = 768, std::vector<std::string> run_as = {},
                     int depth = 24);
    ~XServer();
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;
    XServer(XServer&&) = delete;
    XServer& operator=(XServer&&) = delete;

    // The display's name, e.g. ":7", for XOpenDisplay or DISPLAY.
    [[nodiscard]] const std::string& display() const { return display_; }
    // "DISPLAY=:7", for Command::set_environment.
    [[nodiscard]] std::string display_variable() const { return "DISPLAY=" + display_; }
    // Our connection; null once kill_server has ended the server.
    [[nodiscard]] _XDisplay* connection() const { return connection_; }
    [[nodiscard]] unsigned long root() const;

    // A plain mapped top-level window of ours, black, at the top left.
    unsigned long create_window(int width, int height);
    // Resizes the window and moves it to the top left, so all of it is on the screen,
    // where it can be read back.
    void resize(unsigned long window, int width, int height);
    void destroy(unsigned long window);
    // Moves and resizes the window as its owner may: anywhere, of any size X allows
    // (up to 32767 x 32767), partly or wholly off the screen.
    void place(unsigned long window, graphics::Rect where);

    // The root's children, mapped or not: every top-level window there is.
    [[nodiscard]] std::vector<unsigned long> top_level_windows();
    // A window titled `title`, at any depth below the root, if there is one now.
    [[nodiscard]] std::optional<unsigned long> find_window(std::string_view title);
    // The same, waiting up to `timeout` for the window to appear and be mapped.
    [[nodiscard]] std::optional<unsigned long> wait_for_window(std::string_view title,
                                                               std::chrono::milliseconds timeout);
    // What the window shows now, as colours (through its colour map on a screen of
    // one); nothing if it is gone or unmapped.
    [[nodiscard]] std::optional<Capture> capture(unsigned long window);
    // What the window's pixels `part` (window coordinates, all of them on the screen)
    // show now.
    [[nodiscard]] std::optional<Capture> capture(unsigned long window, graphics::Rect part);

    // A key pressed and released in the window (by keysym, e.g. XK_Escape).
    void press_key(unsigned long window, unsigned long keysym);
    // What a window manager sends when the window's close button is pressed.
    void close_window(unsigned long window);

    // Sends a signal to the server (SIGSTOP: a server that stops answering; SIGCONT
    // takes it back). False once it has ended.
    bool send_signal(int signal_number);

    // Ends the server at once, as a crash would. Our own connection goes first (Xlib
    // ends a program whose server vanishes); our windows stay, so that a client
    // drawing in them sees the server go, not them.
    void kill_server();

  private:
    std::unique_ptr<Child> server_;
    std::string display_;
    _XDisplay* connection_ = nullptr;
};

}  // namespace linetrail::testing
