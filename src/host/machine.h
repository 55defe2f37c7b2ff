#pragma once

#include <cstdint>
#include <optional>

#include "graphics/graphics_service.h"
#include "platform/clock.h"
#include "platform/interrupts.h"
#include "platform/process_exit.h"

namespace linetrail::host {

// The stand-in PC a program runs on: the graphics service installed at interrupt
// 10h, and the calendar clock, read from the system or fixed by the host. Both stay
// in place for the machine's lifetime and are put back as they were afterwards.
class Machine {
  public:
    explicit Machine(std::optional<std::uint64_t> fixed_clock = std::nullopt);

    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;
    Machine(Machine&&) = delete;
    Machine& operator=(Machine&&) = delete;
    ~Machine();

    [[nodiscard]] graphics::GraphicsService& graphics() { return graphics_; }

    // Runs a program to its exit and returns its exit status. The machine's own
    // work after the exit (flushing files, keeping a window) is the caller's.
    [[nodiscard]] int run(platform::EntryRoutine entry, int argc, char* argv[]);

  private:
    graphics::GraphicsService graphics_;
    platform::ScopedInterruptVector video_vector_;
};

}  // namespace linetrail::host
