#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace linetrail::posix {

// Milliseconds on the monotonic clock, for write_all's deadline.
[[nodiscard]] std::int64_t monotonic_ms();

// Writes all of `bytes` to `fd`, retrying after signals and short writes. On a
// non-blocking description it waits for room: without a deadline for as long as it
// takes, with one (monotonic_ms()) until then. Returns 0, or the errno of the write
// that failed (EPIPE: the reader went, with SIGPIPE ignored; ETIMEDOUT: the
// deadline passed first).
// Async-signal-safe: it allocates nothing and takes no lock, so a signal handler may
// use it, with a deadline, since a handler must never wait without end.
[[nodiscard]] int write_all(int fd, std::string_view bytes,
                            std::optional<std::int64_t> deadline_ms = std::nullopt);

}  // namespace linetrail::posix
