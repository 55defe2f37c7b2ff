// write_all on the descriptors the programs write to: every byte arrives through
// short writes and a full pipe, and each way a write cannot finish is told apart.
#include "posix/write_all.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>
#include <thread>

namespace linetrail::posix {
namespace {

struct Pipe {
    Pipe() {
        std::array<int, 2> ends{};
        EXPECT_EQ(::pipe2(ends.data(), O_CLOEXEC), 0);
        read_end = ends[0];
        write_end = ends[1];
    }
    ~Pipe() {
        close_read();
        if (write_end >= 0) {
            ::close(write_end);
        }
    }
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;
    Pipe(Pipe&&) = delete;
    Pipe& operator=(Pipe&&) = delete;

    void close_read() {
        if (read_end >= 0) {
            ::close(read_end);
            read_end = -1;
        }
    }
    void non_blocking() const { ASSERT_EQ(::fcntl(write_end, F_SETFL, O_NONBLOCK), 0); }
    [[nodiscard]] std::string read_all() const {
        std::string got;
        std::array<char, 4096> chunk{};
        for (ssize_t n = 0; (n = ::read(read_end, chunk.data(), chunk.size())) != 0;) {
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n < 0) {
                break;
            }
            got.append(chunk.data(), static_cast<std::size_t>(n));
        }
        return got;
    }

    int read_end = -1;
    int write_end = -1;
};

// Several times a pipe's buffer, so the writer meets a full pipe many times over.
std::string large_text() {
    std::string text;
    for (int i = 0; text.size() < std::size_t{1} << 20U; ++i) {
        text += std::to_string(i) + '\n';
    }
    return text;
}

TEST(WriteAll, EveryByteArrivesThroughAFullPipeBlockingOrNot) {
    const std::string text = large_text();
    for (const bool non_blocking : {false, true}) {
        SCOPED_TRACE(non_blocking ? "non-blocking" : "blocking");
        Pipe pipe;
        if (non_blocking) {
            pipe.non_blocking();
        }
        std::string got;
        std::thread reader([&] { got = pipe.read_all(); });
        EXPECT_EQ(write_all(pipe.write_end, text), 0);
        ::close(std::exchange(pipe.write_end, -1));
        reader.join();
        EXPECT_EQ(got.size(), text.size());
        EXPECT_TRUE(got == text) << "the bytes arrived changed";
    }
}

TEST(WriteAll, SaysWhyAWriteCannotFinish) {
    const struct sigaction ignore_pipe = [] {
        struct sigaction action {};
        action.sa_handler = SIG_IGN;
        return action;
    }();
    struct sigaction previous {};
    ASSERT_EQ(::sigaction(SIGPIPE, &ignore_pipe, &previous), 0);

    {
        // Nobody reads a full non-blocking pipe: the deadline ends the wait.
        Pipe pipe;
        pipe.non_blocking();
        EXPECT_EQ(write_all(pipe.write_end, large_text(), monotonic_ms() + 50), ETIMEDOUT);
        // A deadline already past fails at once, once the pipe is full.
        EXPECT_EQ(write_all(pipe.write_end, "more", monotonic_ms() - 1), ETIMEDOUT);
    }
    {
        Pipe pipe;
        pipe.close_read();
        EXPECT_EQ(write_all(pipe.write_end, "to nobody"), EPIPE);
    }
    {
        // The reader goes while the writer waits for room.
        Pipe pipe;
        pipe.non_blocking();
        std::thread leaving([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            pipe.close_read();
        });
        EXPECT_EQ(write_all(pipe.write_end, large_text()), EPIPE);
        leaving.join();
    }
    EXPECT_EQ(write_all(-1, "nowhere"), EBADF);
    EXPECT_EQ(write_all(-1, ""), 0) << "nothing to write is no failure";
    ::sigaction(SIGPIPE, &previous, nullptr);
}

}  // namespace
}  // namespace linetrail::posix
