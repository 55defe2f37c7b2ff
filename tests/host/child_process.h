#pragma once

#include <sys/resource.h>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace linetrail::host::testing {

// How a child process is started. Standard input is /dev/null unless closed;
// standard output and error are captured unless closed.
struct ChildSetup {
    std::vector<std::string> arguments;                   // arguments[0] is the executable
    std::optional<std::vector<std::string>> environment;  // inherited when empty
    std::string working_directory;                        // inherited when empty
    bool close_stdin = false;
    bool close_stdout = false;
    bool close_stderr = false;
    // Stop reading standard output after this many lines and close it, as `head -n N`
    // does (0 closes it before the child writes anything).
    std::optional<std::size_t> stdout_lines_before_close;
    bool ignore_sigpipe = false;            // SIGPIPE ignored in the child
    std::optional<rlim_t> file_size_limit;  // RLIMIT_FSIZE, with SIGXFSZ ignored
};

struct ChildOutcome {
    int status = -1;  // the exit status, or 128 + the signal that ended it
    int signal = 0;   // the signal that ended it, 0 if it exited
    std::string out;  // standard output, as far as it was read
    std::string err;  // standard error
};

ChildOutcome run_child(const ChildSetup& setup);

// The lines of `text`; a final line without a newline counts too.
std::vector<std::string> lines_of(const std::string& text);

}  // namespace linetrail::host::testing
