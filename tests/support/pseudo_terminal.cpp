#include "pseudo_terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <string>
#include <system_error>
#include <utility>

namespace linetrail::testing {
namespace {

winsize window_size(TerminalSize size) {
    winsize ws{};
    ws.ws_col = static_cast<unsigned short>(size.columns);
    ws.ws_row = static_cast<unsigned short>(size.rows);
    ws.ws_xpixel = static_cast<unsigned short>(size.columns * size.cell_width);
    ws.ws_ypixel = static_cast<unsigned short>(size.rows * size.cell_height);
    return ws;
}

// The most of what arrived unanswered an answerer is shown: a query is short, and a
// long run must not keep all it wrote.
constexpr std::size_t ASKED_KEPT = 65536;

}  // namespace

Answerer answer_once(std::string query, std::string reply) {
    return [query = std::move(query), reply = std::move(reply),
            answered = false](std::string_view asked) mutable {
        if (answered || asked.find(query) == std::string_view::npos) {
            return std::string();
        }
        answered = true;
        return reply;
    };
}

PseudoTerminal::PseudoTerminal(TerminalSize size, Keep keep, Answerer answerer, Shown shown)
    : keep_(keep), answerer_(std::move(answerer)), shown_(shown) {
    winsize ws = window_size(size);
    if (::openpty(&controller_, &terminal_, nullptr, nullptr, &ws) != 0) {
        throw std::system_error(errno, std::generic_category(), "openpty");
    }
    (void)::fcntl(controller_, F_SETFD, FD_CLOEXEC);
    (void)::fcntl(terminal_, F_SETFD, FD_CLOEXEC);
    last_arrival_ = std::chrono::steady_clock::now();
    reader_ = std::thread([this] { read_all(); });
}

PseudoTerminal::~PseudoTerminal() {
    close_terminal();
    stop_ = true;  // a program still holding the terminal end must not hold this up
    reader_.join();
    ::close(controller_);
}

void PseudoTerminal::read_all() {
    std::array<char, 65536> buffer{};
    for (;;) {
        pollfd ready{controller_, POLLIN, 0};
        const int polled = ::poll(&ready, 1, 50);
        if (polled == 0 || (polled < 0 && errno == EINTR)) {
            if (stop_) {
                const std::lock_guard lock(mutex_);
                ended_ = true;
                arrived_.notify_all();
                return;
            }
            continue;
        }
        const ssize_t got = ::read(controller_, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) {
            continue;
        }
        {
            // EIO: every copy of the terminal end is closed.
            const std::lock_guard lock(mutex_);
            if (got <= 0) {
                ended_ = true;
                arrived_.notify_all();
                return;
            }
            if (keep_ == Keep::Everything) {
                received_.append(buffer.data(), static_cast<std::size_t>(got));
            }
            last_arrival_ = std::chrono::steady_clock::now();
            arrived_.notify_all();
        }
        if (answerer_) {
            answer(std::string_view(buffer.data(), static_cast<std::size_t>(got)));
        }
    }
}

void PseudoTerminal::answer(std::string_view arrived) {
    if (shown_ == Shown::EachArrival) {
        const std::string reply = answerer_(arrived);
        if (!reply.empty()) {
            try {
                type(reply);
            } catch (const std::system_error&) {
                // The terminal end is closed: nobody is left to take the answer.
            }
        }
        return;
    }
    asked_.append(arrived);
    if (asked_.size() > ASKED_KEPT) {
        asked_.erase(0, asked_.size() - ASKED_KEPT);
    }
    const std::string reply = answerer_(asked_);
    if (!reply.empty()) {
        asked_.clear();
        try {
            type(reply);
        } catch (const std::system_error&) {
            // The terminal end is closed: nobody is left to take the answer.
        }
    }
}

void PseudoTerminal::close_terminal() {
    if (terminal_ >= 0) {
        ::close(terminal_);
        terminal_ = -1;
    }
}

// NOLINTNEXTLINE(readability-make-member-function-const): changes the terminal
void PseudoTerminal::resize(TerminalSize size) {
    const winsize ws = window_size(size);
    if (::ioctl(controller_, TIOCSWINSZ, &ws) != 0) {
        throw std::system_error(errno, std::generic_category(), "TIOCSWINSZ");
    }
}

// NOLINTNEXTLINE(readability-make-member-function-const): writes to the terminal
void PseudoTerminal::type(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t put = ::write(controller_, bytes.data(), bytes.size());
        if (put < 0 && errno == EINTR) {
            continue;
        }
        if (put <= 0) {
            throw std::system_error(errno, std::generic_category(), "write to a pseudo-terminal");
        }
        bytes.remove_prefix(static_cast<std::size_t>(put));
    }
}

void PseudoTerminal::pass_output_as_written() const {
    termios settings{};
    if (::tcgetattr(terminal_, &settings) != 0) {
        throw std::system_error(errno, std::generic_category(), "tcgetattr");
    }
    settings.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    if (::tcsetattr(terminal_, TCSANOW, &settings) != 0) {
        throw std::system_error(errno, std::generic_category(), "tcsetattr");
    }
}

std::string PseudoTerminal::input_left() const {
    std::string left;
    int waiting = 0;
    if (::ioctl(terminal_, FIONREAD, &waiting) == 0 && waiting > 0) {
        left.resize(static_cast<std::size_t>(waiting));
        const ssize_t got = ::read(terminal_, left.data(), left.size());
        left.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    }
    return left;
}

std::string PseudoTerminal::received() const {
    const std::lock_guard lock(mutex_);
    return received_;
}

bool PseudoTerminal::wait_for(std::string_view text, std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    return arrived_.wait_for(lock, timeout, [&] {
        return received_.find(text) != std::string::npos || ended_;
    }) && received_.find(text) != std::string::npos;
}

std::string PseudoTerminal::take_received(std::chrono::milliseconds quiet) {
    std::unique_lock lock(mutex_);
    // Waiting from now as well: bytes written just before the call may not have
    // crossed yet.
    const auto since = std::chrono::steady_clock::now();
    while (!ended_) {
        const auto settled = std::max(since, last_arrival_) + quiet;
        if (std::chrono::steady_clock::now() >= settled) {
            break;
        }
        arrived_.wait_until(lock, settled);
    }
    std::string taken = received_.substr(taken_);
    taken_ = received_.size();
    return taken;
}

std::string PseudoTerminal::close_and_take_all() {
    close_terminal();
    std::unique_lock lock(mutex_);
    arrived_.wait(lock, [this] { return ended_; });
    return received_;
}

}  // namespace linetrail::testing
