#pragma once

#include <sys/types.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "child_process.h"

// Xlib's types, declared here so its macros stay out of the tests' own code.
// NOLINTNEXTLINE(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp): Xlib's name
struct _XDisplay;

namespace linetrail::testing {

// What a window shows, read back from the X server: 0xRRGGBB per pixel.
struct Capture {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;

    [[nodiscard]] std::uint32_t at(int x, int y) const {
        return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                      static_cast<std::size_t>(x)];
    }
};

// An X server of its own (Xvfb on a display number it picks itself, so tests running
// side by side never share one), with a connection to it. The server goes with it.
class VirtualXServer {
  public:
    // `run_as`: a command prefix that starts the server as another user (e.g. runuser);
    // empty for ourselves.
    explicit VirtualXServer(int width = 1024, int height = 768,
                            std::vector<std::string> run_as = {});
    ~VirtualXServer();
    VirtualXServer(const VirtualXServer&) = delete;
    VirtualXServer& operator=(const VirtualXServer&) = delete;
    VirtualXServer(VirtualXServer&&) = delete;
    VirtualXServer& operator=(VirtualXServer&&) = delete;

    // ":N", for DISPLAY; empty when the server could not be started.
    [[nodiscard]] const std::string& name() const { return name_; }
    [[nodiscard]] bool running() const { return connection_ != nullptr; }
    [[nodiscard]] _XDisplay* connection() const { return connection_; }
    [[nodiscard]] unsigned long root() const;

    // A plain mapped top-level window of ours, black, at the top left.
    unsigned long create_window(int width, int height);
    // Moves the window to the top left as well, so all of it is on the screen, where
    // it can be read back.
    void resize(unsigned long window, int width, int height);
    void destroy(unsigned long window);
    // The root's children, mapped or not: every top-level window there is.
    [[nodiscard]] std::vector<unsigned long> top_level_windows();
    // What the window shows now; nothing if it is gone or unmapped.
    [[nodiscard]] std::optional<Capture> capture(unsigned long window);
    // Ends the server at once, as a crash would.
    void kill_server();

  private:
    std::unique_ptr<Child> server_;
    std::string name_;
    _XDisplay* connection_ = nullptr;
};

}  // namespace linetrail::testing
