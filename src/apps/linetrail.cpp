// linetrail: the demo on the default machine, shown on the terminal at the default
// pace when standard output is one. It takes no input and always exits 0.
#include <cstdio>
#include <optional>

#include "animation/demo_entry.h"
#include "display/live_display.h"
#include "machine/machine.h"
#include "terminal/terminal_display.h"

int main(int argc, char* argv[]) {
    namespace display = linetrail::display;
    linetrail::machine::Machine machine;
    std::optional<display::LiveDisplay> live_display;
    try {
        live_display.emplace(
            machine.graphics(), display::DisplaySettings{.kind = display::default_display_kind()},
            display::DisplayFactories{.terminal = linetrail::terminal::make_terminal_display});
    } catch (const display::DisplayUnavailable& error) {
        // The demo still runs, unpaced, and exits as it always does.
        (void)std::fprintf(stderr, "linetrail: %s; running without a display\n", error.what());
        live_display.emplace(machine.graphics(),
                             display::DisplaySettings{.kind = display::DisplayKind::None});
    }
    const int status = machine.run(linetrail::animation::demo_entry, argc, argv);
    live_display->finish();
    return status;
}
