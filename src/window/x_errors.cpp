#include "window/x_errors.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <string_view>

#include "posix/message_text.h"
#include "posix/write_all.h"

// Xlib last: its macros (None, Status, Bool, ...) would clash with the headers above.
#include <X11/Xlib.h>

extern char* program_invocation_short_name;  // NOLINT: glibc's name of the program

namespace linetrail::window {
namespace {

std::atomic<int> pending_error{0};
// The line a lost connection prints, made beforehand: the handler then only writes.
std::string lost_line;  // NOLINT(cppcoreguidelines-avoid-non-const-global-variables)

int record_error(::Display* /*display*/, XErrorEvent* error) {
    int none = 0;
    pending_error.compare_exchange_strong(none, error->error_code);
    return 0;
}

// Xlib ends the process when this returns: say so in one line first.
int connection_lost(::Display* /*display*/) {
    (void)posix::write_all(STDERR_FILENO, lost_line);
    ::_exit(1);
}

// What Xlib printed, as one line: trailing line ends dropped, each run of line ends
// inside a "; ", control characters escaped.
std::string joined_lines(std::string_view text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) {
        text.remove_suffix(1);
    }
    std::string joined;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\n' && text[i] != '\r') {
            joined.push_back(text[i]);
            continue;
        }
        while (i + 1 < text.size() && (text[i + 1] == '\n' || text[i + 1] == '\r')) {
            ++i;
        }
        joined.append("; ");
    }
    return posix::one_line(joined);
}

}  // namespace

void install_x_error_handlers(const std::string& display_name) {
    lost_line = std::string(program_invocation_short_name) +
                ": lost the connection to the X server '" + posix::one_line(display_name) + "'\n";
    XSetErrorHandler(record_error);
    XSetIOErrorHandler(connection_lost);
}

int take_x_error() {
    return pending_error.exchange(0);
}

std::string with_xlib_output_caught(const std::function<void()>& open) {
    std::array<int, 2> ends{};
    const int saved = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    if (saved < 0 || ::pipe2(ends.data(), O_CLOEXEC | O_NONBLOCK) != 0) {
        if (saved >= 0) {
            ::close(saved);
        }
        open();
        return {};
    }
    (void)::dup2(ends[1], STDERR_FILENO);
    ::close(ends[1]);
    try {
        open();
    } catch (...) {
        (void)::dup2(saved, STDERR_FILENO);
        ::close(saved);
        ::close(ends[0]);
        throw;
    }
    (void)::dup2(saved, STDERR_FILENO);
    ::close(saved);
    std::string said;
    std::array<char, 1024> chunk{};
    for (ssize_t got = 0; (got = ::read(ends[0], chunk.data(), chunk.size())) > 0;) {
        said.append(chunk.data(), static_cast<std::size_t>(got));
    }
    ::close(ends[0]);
    return joined_lines(said);
}

}  // namespace linetrail::window
