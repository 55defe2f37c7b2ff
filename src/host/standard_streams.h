#pragma once

namespace linetrail::host {

// Takes the number of every closed standard stream (0, 1, 2) with /dev/null opened
// read-only. A file opened later can then never get such a number, so output meant
// for a closed standard output cannot land in it; writing to the stream still fails
// with EBADF, as it would closed.
void hold_closed_standard_streams();

}  // namespace linetrail::host
