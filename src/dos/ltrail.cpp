// LTRAIL.COM: the demo itself, on DOS. The start-up (start.S) comes here with a
// stack and a cleared BSS; the demo reads DOS's clock, draws through interrupt 10h
// and leaves through DOS's function 4Ch.
#include "animation/demo_entry.h"

extern "C" [[noreturn]] void program_main() {
    linetrail::animation::demo_entry(0, nullptr);
    __builtin_unreachable();  // demo_entry always ends the program
}
