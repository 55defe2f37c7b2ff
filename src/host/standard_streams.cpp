#include "host/standard_streams.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <initializer_list>

namespace linetrail::host {

void hold_closed_standard_streams() {
    // open() takes the lowest free number, so going upwards fills each closed one.
    for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        if (::fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
            // Deliberately kept open for the process's lifetime; O_CLOEXEC keeps it
            // from any child.
            int held = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
            if (held < 0) {
                // No /dev/null (a bare container, a chroot): a path-only descriptor
                // of the root folder holds the number as well, and fails every
                // read and write with EBADF, as a closed one does.
                held = ::open("/", O_PATH | O_CLOEXEC);
            }
            if (held != fd && held >= 0) {
                ::close(held);
                return;
            }
        }
    }
}

BrokenPipe ignore_broken_pipe_signal() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    struct sigaction previous {};
    ::sigaction(SIGPIPE, &ignore, &previous);
    return previous.sa_handler == SIG_IGN ? BrokenPipe::IsAnError : BrokenPipe::EndsProcess;
}

void ignore_file_size_signal() {
    (void)std::signal(SIGXFSZ, SIG_IGN);
}

void end_by_broken_pipe() {
    (void)std::signal(SIGPIPE, SIG_DFL);
    sigset_t pipe_only;
    sigemptyset(&pipe_only);
    sigaddset(&pipe_only, SIGPIPE);
    ::sigprocmask(SIG_UNBLOCK, &pipe_only, nullptr);
    (void)std::raise(SIGPIPE);
    // Only reached if the signal could not end the process: end with its status.
    ::_exit(128 + SIGPIPE);
}

}  // namespace linetrail::host
