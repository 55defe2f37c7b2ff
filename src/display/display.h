#pragma once

#include <chrono>
#include <stdexcept>

#include "graphics/framebuffer.h"

namespace linetrail::display {

// The person watching closed the display while the program was running. Thrown out
// of the service's observers, it unwinds the program and ends the run at once.
class DisplayClosed : public std::runtime_error {
  public:
    DisplayClosed() : std::runtime_error("the display was closed during the run") {}
};

// The display asked for cannot be brought up here; what() is a one-line reason.
class DisplayUnavailable : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Somewhere the screen is shown. present() and poll() may throw DisplayClosed.
class Display {
  public:
    virtual ~Display() = default;

    // The shortest time worth leaving between two presents.
    [[nodiscard]] virtual std::chrono::nanoseconds refresh_interval() const = 0;
    // Shows the screen as it is now.
    virtual void present(const graphics::Framebuffer& screen) = 0;
    // Handles whatever the person did meanwhile (closing, resizing).
    virtual void poll() {}
    // The program has exited and `screen` is final: show it and leave it as a monitor
    // would (in the terminal, or in the window until it is closed).
    virtual void finish(const graphics::Framebuffer& screen) = 0;

  protected:
    Display() = default;
    Display(const Display&) = default;
    Display& operator=(const Display&) = default;
    Display(Display&&) = default;
    Display& operator=(Display&&) = default;
};

}  // namespace linetrail::display
