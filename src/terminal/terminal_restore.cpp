#include "terminal/terminal_restore.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>

#include "posix/ending_signals.h"
#include "posix/write_all.h"

namespace linetrail::terminal {
namespace {

// What a signal writes before the restore text, by the frame being written: nothing
// between frames; in one, CAN, which ends a control sequence cut short, and ST, which
// ends a control string (an image's data); in a synchronized one, the end of the
// synchronized update after them; then, in either, DECRC: the cursor back where the
// frame saved it, parked below the picture.
enum FrameState : int { NO_FRAME, FRAME, SYNCHRONIZED_FRAME };
constexpr std::array<std::string_view, 3> FRAME_CUT_SHORT = {"", "\x18\x1b\\\0338",
                                                             "\x18\x1b\\\x1b[?2026l\0338"};

// A signal handler reaches its data only through static storage. Two text buffers:
// the handler reads the active one while the other is rewritten, then they swap.
struct RestoreState {
    std::array<std::array<char, TerminalRestore::TEXT_LIMIT>, 2> text{};
    std::array<std::size_t, 2> size{};
    std::atomic<int> active{0};
    std::atomic<int> frame{NO_FRAME};
    std::atomic<bool> resumed{false};
    std::atomic<int> replies_owed{0};  // rounds of queries the terminal has not answered
    std::atomic<int> reply_fd{-1};     // where their replies are read, non-blocking
    std::atomic<bool> frame_cut{false};
    int fd = -1;
    int handler_fd = -1;  // the terminal through a non-blocking description of its own
    bool have_settings = false;
    termios original{};
    termios display{};
    termios replies{};  // the display's settings with replies readable byte by byte
    std::array<struct sigaction, NSIG> previous{};
    struct sigaction stop_action {};
};
RestoreState state;
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);

// The terminal's settings are changed only while the process is in the foreground:
// in the background they belong to the shell.
void set_terminal(const termios& settings) {
    const pid_t foreground = ::tcgetpgrp(state.fd);
    if (state.have_settings && (foreground < 0 || foreground == ::getpgrp())) {
        (void)::tcsetattr(state.fd, TCSANOW, &settings);
    }
}

// From a handler: what the terminal takes within HANDLER_WAIT, then no more.
void write_restore_text() {
    const int fd = state.handler_fd >= 0 ? state.handler_fd : state.fd;
    const std::int64_t deadline = posix::monotonic_ms() + TerminalRestore::HANDLER_WAIT.count();
    const auto frame = static_cast<std::size_t>(state.frame.load());
    const auto active = static_cast<std::size_t>(state.active.load());
    if (posix::write_all(fd, FRAME_CUT_SHORT[frame], deadline) == 0) {
        (void)posix::write_all(fd, std::string_view(state.text[active].data(), state.size[active]),
                               deadline);
    }
}

// The terminal on `fd` through a new, non-blocking description (a flag on `fd`'s own
// would change it for every process sharing it), or -1.
int non_blocking_twin(int fd) {
    const char* name = ::isatty(fd) == 1 ? ::ttyname(fd) : nullptr;
    const std::string path = name != nullptr ? name : "/proc/self/fd/" + std::to_string(fd);
    return ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
}

// One restorer at a time: the handlers' state is the process's.
std::atomic<bool> restorer_live{false};

// From a handler: the input read and dropped until each round of queries still owed
// has had its last reply (a primary device attributes report, ESC [ ? ... c), or
// HANDLER_WAIT has passed. Left unread, the replies would reach the shell as typing;
// a key typed meanwhile goes with them.
void drop_owed_replies() {
    int owed = state.replies_owed.load();
    const int fd = state.reply_fd.load();
    if (owed <= 0 || fd < 0) {
        return;
    }
    set_terminal(state.replies);
    const std::int64_t deadline = posix::monotonic_ms() + TerminalRestore::HANDLER_WAIT.count();
    enum : std::uint8_t { TEXT, ESCAPE, CSI, REPORT } scan = TEXT;
    // A byte a read, so that what follows the last reply (typed later) stays unread.
    while (owed > 0) {
        char byte = 0;
        const ssize_t got = ::read(fd, &byte, 1);
        if (got > 0) {
            if (byte == '\x1b') {
                scan = ESCAPE;
            } else if (scan == ESCAPE) {
                scan = byte == '[' ? CSI : TEXT;
            } else if (scan == CSI) {
                scan = byte == '?' ? REPORT : TEXT;
            } else if (scan == REPORT && byte == 'c') {
                --owed;
                scan = TEXT;
            } else if (scan == REPORT && (byte < '0' || byte > ';')) {
                scan = TEXT;
            }
            continue;
        }
        if (got < 0 && errno == EINTR) {
            continue;
        }
        const std::int64_t left = deadline - posix::monotonic_ms();
        if ((got < 0 && errno != EAGAIN && errno != EWOULDBLOCK) || left <= 0) {
            break;
        }
        pollfd ready{.fd = fd, .events = POLLIN, .revents = 0};
        if (::poll(&ready, 1, static_cast<int>(left)) <= 0 || (ready.revents & POLLIN) == 0) {
            break;
        }
    }
    state.replies_owed.store(owed);
}

// From a handler, as the process ends or stops: the terminal as it was.
void give_terminal_back() {
    write_restore_text();
    drop_owed_replies();
    set_terminal(state.original);
}

// From a handler, as the process is continued: the display's settings again, and the
// picture to be drawn anew.
void take_terminal_again() {
    set_terminal(state.display);
    state.resumed.store(true);
}

extern "C" void restore_and_end(int signal_number) {
    const int saved_errno = errno;
    give_terminal_back();
    // The signal stays blocked until this handler returns; then, with the previous
    // action back (the default, or a handler that was there before), it is handled
    // as if this one had never been installed.
    (void)sigaction(signal_number, &state.previous[static_cast<std::size_t>(signal_number)],
                    nullptr);
    (void)::raise(signal_number);
    errno = saved_errno;
}

extern "C" void restore_and_stop(int /*signal_number*/) {
    const int saved_errno = errno;
    give_terminal_back();
    // A frame cut short here was ended by the restore text: the rest of it, written
    // after the continue, would be shown as text wherever the cursor then is.
    if (state.frame.exchange(NO_FRAME) != NO_FRAME) {
        state.frame_cut.store(true);
    }
    struct sigaction stop {};
    stop.sa_handler = SIG_DFL;
    sigemptyset(&stop.sa_mask);
    (void)sigaction(SIGTSTP, &stop, nullptr);
    sigset_t only_stop;
    sigemptyset(&only_stop);
    sigaddset(&only_stop, SIGTSTP);
    sigset_t before;
    (void)::pthread_sigmask(SIG_UNBLOCK, &only_stop, &before);
    (void)::raise(SIGTSTP);  // stops here until continued
    (void)::pthread_sigmask(SIG_SETMASK, &before, nullptr);
    (void)sigaction(SIGTSTP, &state.stop_action, nullptr);
    take_terminal_again();
    errno = saved_errno;
}

// Continued after any stop: a SIGSTOP, which no handler sees, as well as a SIGTSTP.
extern "C" void note_continued(int /*signal_number*/) {
    const int saved_errno = errno;
    take_terminal_again();
    errno = saved_errno;
}

termios display_settings_for(termios settings, InputMode input) {
    settings.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL);
    if (input == InputMode::Keys) {
        settings.c_lflag &= ~static_cast<tcflag_t>(ICANON);
        settings.c_cc[VMIN] = 0;
        settings.c_cc[VTIME] = 0;
    }
    return settings;
}

}  // namespace

std::vector<int> TerminalRestore::ending_signals() {
    return posix::ending_signals();
}

TerminalRestore::TerminalRestore(int fd, InputMode input, std::string_view restore_text) {
    if (restorer_live.exchange(true)) {
        throw std::logic_error("a terminal restorer already holds the terminal");
    }
    state.fd = fd;
    state.handler_fd = non_blocking_twin(fd);
    state.frame.store(NO_FRAME);
    state.resumed.store(false);
    set_restore_text(restore_text);
    state.have_settings = ::tcgetattr(fd, &state.original) == 0;
    state.display = display_settings_for(state.original, input);
    state.replies = display_settings_for(state.original, InputMode::Keys);
    state.replies_owed.store(0);
    state.reply_fd.store(-1);
    set_terminal(state.display);

    sigset_t mask;
    sigemptyset(&mask);
    sigaddset(&mask, SIGTTOU);  // a handler may set the terminal from the background
    sigaddset(&mask, SIGTSTP);
    sigaddset(&mask, SIGCONT);
    for (const int signal_number : ending_signals()) {
        sigaddset(&mask, signal_number);  // one restore, whichever signals arrive
    }
    const auto install = [this, &mask](int signal_number, void (*handler)(int)) {
        struct sigaction action {};
        action.sa_handler = handler;
        action.sa_mask = mask;
        action.sa_flags = SA_RESTART;
        struct sigaction previous {};
        (void)sigaction(signal_number, nullptr, &previous);
        // A signal the process was started ignoring (nohup, a background job) stays
        // ignored, as the shell asked.
        if (previous.sa_handler == SIG_IGN) {
            return;
        }
        state.previous[static_cast<std::size_t>(signal_number)] = previous;
        caught_.push_back(signal_number);
        previous_.push_back(previous);
        if (signal_number == SIGTSTP) {
            state.stop_action = action;
        }
        (void)sigaction(signal_number, &action, nullptr);
    };
    for (const int signal_number : ending_signals()) {
        install(signal_number, restore_and_end);
    }
    install(SIGTSTP, restore_and_stop);
    install(SIGCONT, note_continued);
}

TerminalRestore::~TerminalRestore() {
    for (std::size_t i = 0; i < caught_.size(); ++i) {
        (void)sigaction(caught_[i], &previous_[i], nullptr);
    }
    state.reply_fd.store(-1);
    set_terminal(state.original);
    state.have_settings = false;
    if (state.handler_fd >= 0) {
        (void)::close(state.handler_fd);
        state.handler_fd = -1;
    }
    restorer_live.store(false);
}

void TerminalRestore::set_restore_text(std::string_view text) {
    const int next = 1 - state.active.load();
    const auto index = static_cast<std::size_t>(next);
    const std::size_t size = std::min(text.size(), TEXT_LIMIT);
    std::memcpy(state.text[index].data(), text.data(), size);
    state.size[index] = size;
    state.active.store(next);
}

void TerminalRestore::begin_frame(bool synchronized) {
    state.frame_cut.store(false);
    state.frame.store(synchronized ? SYNCHRONIZED_FRAME : FRAME);
}

bool TerminalRestore::frame_cut() const {
    return state.frame_cut.load();
}

void TerminalRestore::end_frame() {
    state.frame.store(NO_FRAME);
}

bool TerminalRestore::resumed() {
    return state.resumed.exchange(false);
}

void TerminalRestore::set_replies_owed(int input_fd, int rounds) {
    state.reply_fd.store(input_fd);
    state.replies_owed.store(rounds);
}

int TerminalRestore::replies_owed() const {
    return state.replies_owed.load();
}

void TerminalRestore::set_input(InputMode input) {
    // Blocked while the two settings are changed, so a stop in between restores both.
    sigset_t stops;
    sigemptyset(&stops);
    sigaddset(&stops, SIGTSTP);
    sigaddset(&stops, SIGCONT);
    sigset_t before;
    (void)::pthread_sigmask(SIG_BLOCK, &stops, &before);
    state.display = display_settings_for(state.original, input);
    set_terminal(state.display);
    (void)::pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

}  // namespace linetrail::terminal
