#pragma once

namespace linetrail::animation {

// The program's entry routine. Seeds the random source from the clock, runs 150
// passes over the 15-segment trail, drawing through move_to and line_to, and ends
// the process with status 0. Its arguments are ignored.
void demo_entry(int argc, char* argv[]);

}  // namespace linetrail::animation
