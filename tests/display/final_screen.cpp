#include "final_screen.h"

#include "animation/demo_entry.h"
#include "machine/machine.h"

namespace linetrail::display::testing {

graphics::Framebuffer final_screen(std::uint64_t clock) {
    machine::Machine machine(clock);
    char name[] = "linetrail";
    char* argv[] = {name, nullptr};
    (void)machine.run(linetrail::animation::demo_entry, 1, argv);
    return machine.graphics().screen();
}

}  // namespace linetrail::display::testing
