#include "host/standard_streams.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <initializer_list>

namespace linetrail::host {

void hold_closed_standard_streams() {
    // open() takes the lowest free number, so going upwards fills each closed one.
    for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        if (::fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
            // Deliberately kept open for the process's lifetime; O_CLOEXEC keeps it
            // from any child.
            const int held = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
            if (held != fd && held >= 0) {
                ::close(held);
                return;
            }
        }
    }
}

}  // namespace linetrail::host
