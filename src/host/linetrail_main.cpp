// linetrail: the demo on the default machine. It takes no input and always exits 0.
#include "animation/animation_loop.h"
#include "host/machine.h"

int main(int argc, char* argv[]) {
    linetrail::host::Machine machine;
    return machine.run(linetrail::linetrail_main, argc, argv);
}
