#include "xvfb_server.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <stdexcept>
#include <system_error>

#include "child_process.h"
#include "machine_needs.h"

namespace linetrail::testing {
namespace {

using namespace std::chrono_literals;

// Reads up to the first newline from `fd`, for at most `timeout`.
std::string read_line(int fd, std::chrono::milliseconds timeout) {
    std::string line;
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (line.find('\n') == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            end - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            break;
        }
        pollfd ready{fd, POLLIN, 0};
        const int polled = ::poll(&ready, 1, static_cast<int>(left.count()));
        if (polled < 0 && errno == EINTR) {
            continue;
        }
        if (polled <= 0) {
            break;
        }
        std::array<char, 64> buffer{};
        const ssize_t got = ::read(fd, buffer.data(), buffer.size());
        if (got <= 0) {
            break;
        }
        line.append(buffer.data(), static_cast<std::size_t>(got));
    }
    return line.substr(0, line.find('\n'));
}

}  // namespace

XvfbServer::XvfbServer(int width, int height, int depth) {
    if (const std::string missing = missing_from_machine({{"Xvfb", "xvfb"}}); !missing.empty()) {
        throw std::runtime_error(missing);
    }
    std::array<int, 2> pipe{};
    if (::pipe2(pipe.data(), O_CLOEXEC) != 0) {
        throw std::system_error(errno, std::generic_category(), "pipe");
    }
    // Xvfb writes the display number it took to its standard output (descriptor 1).
    Command command(
        {"Xvfb", "-displayfd", "1", "-nolisten", "tcp", "-noreset", "-screen", "0",
         std::to_string(width) + "x" + std::to_string(height) + "x" + std::to_string(depth)});
    command.stdout_stream = Stream::to(pipe[1]);
    try {
        server_ = std::make_unique<Child>(command);
    } catch (...) {
        ::close(pipe[0]);
        ::close(pipe[1]);
        throw;
    }
    ::close(pipe[1]);
    const std::string number = read_line(pipe[0], 30s);
    ::close(pipe[0]);
    if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos) {
        const Outcome outcome = server_->kill();
        throw std::runtime_error("Xvfb named no display: " + describe(outcome));
    }
    display_ = ":" + number;
}

XvfbServer::~XvfbServer() {
    // Terminated, the server removes its socket and lock file.
    server_->send_signal(SIGTERM);
    if (!server_->wait(10s)) {
        (void)server_->kill();
    }
}

}  // namespace linetrail::testing
