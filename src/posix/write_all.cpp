#include "posix/write_all.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

namespace linetrail::posix {

std::int64_t monotonic_ms() {
    timespec now{};
    (void)::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}

int write_all(int fd, std::string_view bytes, std::optional<std::int64_t> deadline_ms) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(written));
            continue;
        }
        if (written == 0) {
            return EIO;  // no progress, and no reason given: never spin on it
        }
        if (errno == EINTR) {
            continue;
        }
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            return errno;
        }
        int wait = -1;
        if (deadline_ms) {
            const std::int64_t left = *deadline_ms - monotonic_ms();
            if (left <= 0) {
                return ETIMEDOUT;
            }
            wait = static_cast<int>(left);
        }
        pollfd ready{.fd = fd, .events = POLLOUT, .revents = 0};
        if (::poll(&ready, 1, wait) < 0 && errno != EINTR) {
            return errno;
        }
        if ((ready.revents & POLLNVAL) != 0) {
            return EBADF;
        }
        // Room, or an error or hang-up (POLLERR, POLLHUP): the next write says which.
    }
    return 0;
}

}  // namespace linetrail::posix
