// linetrail: the demo on the default machine, shown on the terminal at the default
// pace when standard output is one. It takes no input and always exits 0.
#include "animation/animation_loop.h"
#include "display/live_display.h"
#include "host/machine.h"

int main(int argc, char* argv[]) {
    linetrail::host::Machine machine;
    linetrail::display::LiveDisplay display(machine.graphics(),
                                            {.kind = linetrail::display::default_display_kind()});
    const int status = machine.run(linetrail::linetrail_main, argc, argv);
    display.finish();
    return status;
}
