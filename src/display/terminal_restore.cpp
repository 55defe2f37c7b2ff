#include "display/terminal_restore.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>

namespace linetrail::display {
namespace {

// A signal handler reaches its data only through static storage. Two buffers: the
// handler reads the active one while the other is rewritten, then they swap.
struct RestoreState {
    std::array<std::array<char, TerminalRestore::TEXT_LIMIT>, 2> text{};
    std::array<std::size_t, 2> size{};
    std::atomic<int> active{0};
    int fd = -1;
};
RestoreState restore_state;  // NOLINT(cppcoreguidelines-avoid-non-const-global-variables)
static_assert(std::atomic<int>::is_always_lock_free);

extern "C" void restore_and_end(int signal_number) {
    const int saved_errno = errno;
    const int active = restore_state.active.load();
    const char* text = restore_state.text[static_cast<std::size_t>(active)].data();
    std::size_t left = restore_state.size[static_cast<std::size_t>(active)];
    while (left > 0) {
        const ssize_t written = ::write(restore_state.fd, text, left);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            break;
        }
        text += written;
        left -= static_cast<std::size_t>(written);
    }
    errno = saved_errno;
    // The signal stays blocked until this handler returns; then, with the default
    // action back, it ends the process.
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
}

}  // namespace

TerminalRestore::TerminalRestore(int fd, std::string_view restore_text) {
    restore_state.fd = fd;
    set_restore_text(restore_text);
    struct sigaction action {};
    action.sa_handler = restore_and_end;
    sigemptyset(&action.sa_mask);
    for (const int other : SIGNALS) {
        sigaddset(&action.sa_mask, other);  // one restore, whichever signals arrive
    }
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < SIGNALS.size(); ++i) {
        sigaction(SIGNALS[i], nullptr, &previous_[i]);
        // A signal the process was started ignoring (nohup, a background job) stays
        // ignored, as the shell asked.
        if (previous_[i].sa_handler != SIG_IGN) {
            sigaction(SIGNALS[i], &action, nullptr);
        }
    }
}

TerminalRestore::~TerminalRestore() {
    for (std::size_t i = 0; i < SIGNALS.size(); ++i) {
        sigaction(SIGNALS[i], &previous_[i], nullptr);
    }
}

void TerminalRestore::set_restore_text(std::string_view text) {
    const int next = 1 - restore_state.active.load();
    const auto index = static_cast<std::size_t>(next);
    const std::size_t size = std::min(text.size(), TEXT_LIMIT);
    std::memcpy(restore_state.text[index].data(), text.data(), size);
    restore_state.size[index] = size;
    restore_state.active.store(next);
}

}  // namespace linetrail::display
