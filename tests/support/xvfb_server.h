#pragma once

#include <memory>
#include <string>

namespace linetrail::testing {

class Child;

// An X server of the test's own: Xvfb on a display number it picks for itself
// (-displayfd), so tests run in parallel never share or race for one. It listens
// on its local socket only, and goes (terminated, then killed) with this object.
class XvfbServer {
  public:
    // Throws std::runtime_error when Xvfb is not installed (one line naming its
    // package), cannot be started, or names no display within 30 seconds.
    explicit XvfbServer(int width = 1024, int height = 768, int depth = 24);
    ~XvfbServer();
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;
    XvfbServer(XvfbServer&&) = delete;
    XvfbServer& operator=(XvfbServer&&) = delete;

    // The display's name, e.g. ":7", for XOpenDisplay or DISPLAY.
    [[nodiscard]] const std::string& display() const { return display_; }
    // "DISPLAY=:7", for Command::set_environment.
    [[nodiscard]] std::string display_variable() const { return "DISPLAY=" + display_; }

  private:
    std::unique_ptr<Child> server_;
    std::string display_;
};

}  // namespace linetrail::testing
