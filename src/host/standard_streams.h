#pragma once

#include <string_view>

namespace linetrail::host {

// Takes the number of every closed standard stream (0, 1, 2) with /dev/null opened
// read-only (or, without /dev/null, a path-only descriptor of "/"). A file opened
// later can then never get such a number, so output meant for a closed standard
// output cannot land in it; writing to the stream still fails with EBADF, as it
// would closed.
void hold_closed_standard_streams();

// What a write to a pipe whose reader has gone does to the process.
enum class BrokenPipe : unsigned char {
    EndsProcess,  // SIGPIPE as the process was started: it should end by that signal
    IsAnError,    // SIGPIPE was ignored when the process started: report EPIPE as usual
};

// Ignores SIGPIPE, so a write to a pipe whose reader has gone fails with EPIPE and the
// host can put its files back first, and says how it was set before.
[[nodiscard]] BrokenPipe ignore_broken_pipe_signal();

// Ignores SIGXFSZ, so a write past the file-size limit (ulimit -f) fails with EFBIG,
// an error the host reports after putting its files back, instead of ending the
// process with a temporary file half written.
void ignore_file_size_signal();

// Ends the process as SIGPIPE's default action does, with nothing written: the quiet
// end of `yes | head`. Everything that must not outlive the process is already undone.
[[noreturn]] void end_by_broken_pipe();

}  // namespace linetrail::host
