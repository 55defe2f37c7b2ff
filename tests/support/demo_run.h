#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

#include "graphics/framebuffer.h"
#include "graphics/graphics_service.h"

namespace linetrail::testing {

// A run of the demo in this process.
struct DemoRun {
    int status = -1;
    // The interrupt trace, byte for byte as `--trace` writes it.
    std::string trace;
    // The screen the program left.
    graphics::Framebuffer screen;
};

// Runs the demo to its exit on a machine of its own with the clock fixed at `clock`,
// with `observers` attached (after the trace's own, in the order given) for the run.
// Everything the machine changed is put back afterwards.
[[nodiscard]] DemoRun run_demo(std::uint64_t clock,
                               std::initializer_list<graphics::ServiceObserver*> observers = {});

}  // namespace linetrail::testing
