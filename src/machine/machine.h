#pragma once

#include <cstdint>
#include <optional>

#include "graphics/graphics_service.h"
#include "platform/clock.h"
#include "platform/interrupts.h"
#include "platform/process_exit.h"

namespace linetrail::machine {

// The stand-in PC a program runs on, for every host: the graphics service installed
// at interrupt 10h, and the calendar clock, read from the system or fixed by the
// host. Both are in place for the machine's whole lifetime, so calls issued outside a
// run reach its service too. On destruction the machine puts back exactly what it
// found: the vector that was installed before it (or none) and the clock setting
// before it (fixed or not). Machines nest: the last one made must be the first to go.
class Machine {
  public:
    explicit Machine(std::optional<std::uint64_t> fixed_clock = std::nullopt);

    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;
    Machine(Machine&&) = delete;
    Machine& operator=(Machine&&) = delete;
    ~Machine();

    [[nodiscard]] graphics::GraphicsService& graphics() { return graphics_; }
    [[nodiscard]] const graphics::GraphicsService& graphics() const { return graphics_; }

    // Fixes the clock at `fixed_clock` (nullopt: the system clock) for the runs from
    // now on, while the machine lives.
    void set_clock(std::optional<std::uint64_t> fixed_clock);

    // Runs a program from power-on to its exit and returns its exit status. Every run
    // starts on a dark screen with the current point (0, 0) and colour 0, and reads
    // the clock afresh; the attached observers stay attached. The machine's own work
    // after the exit (flushing files, keeping a window) is the caller's. Anything
    // else thrown out of the program (a host stopping it) passes through.
    [[nodiscard]] int run(platform::EntryRoutine entry, int argc, char* argv[]);
    // The same, for a program started by its name alone (platform::PROGRAM_NAME).
    [[nodiscard]] int run(platform::EntryRoutine entry);

  private:
    graphics::GraphicsService graphics_;
    platform::ScopedInterruptVector video_vector_;
    std::optional<std::uint64_t> previous_clock_;
};

}  // namespace linetrail::machine
