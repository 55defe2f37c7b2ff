#pragma once

#include <csignal>
#include <vector>

namespace linetrail::posix {

// Every signal whose default action ends the process (with or without a core dump),
// in number order, SIGKILL left out since nothing can catch or hold it back:
//   sent from outside at any time: SIGHUP SIGINT SIGQUIT SIGUSR1 SIGUSR2 SIGPIPE
//     SIGALRM SIGTERM SIGSTKFLT SIGXCPU SIGVTALRM SIGPROF SIGIO SIGPWR and the
//     real-time signals SIGRTMIN..SIGRTMAX;
//   raised by the process's own faults, or sent: SIGILL SIGTRAP SIGABRT SIGBUS
//     SIGFPE SIGSEGV SIGSYS;
//   raised by a write past the file-size limit (ulimit -f), or sent: SIGXFSZ.
// The others stop the process (SIGSTOP, SIGTSTP, SIGTTIN, SIGTTOU), continue it
// (SIGCONT) or are ignored by default (SIGCHLD, SIGURG, SIGWINCH).
[[nodiscard]] std::vector<int> ending_signals();

// Holds back, for this thread and as long as it lives, every ending signal the
// process does not ignore (one the user set to be ignored stays ignored and is not
// held, since a held signal would be kept pending although ignored). When it goes,
// one that arrived meanwhile is delivered with the action it had.
class HeldSignals {
  public:
    HeldSignals();
    ~HeldSignals();
    HeldSignals(const HeldSignals&) = delete;
    HeldSignals& operator=(const HeldSignals&) = delete;
    HeldSignals(HeldSignals&&) = delete;
    HeldSignals& operator=(HeldSignals&&) = delete;

    // Whether one of them arrived while held (and was not held already before).
    [[nodiscard]] bool any_arrived() const;

  private:
    sigset_t held_{};
    sigset_t previous_{};
};

}  // namespace linetrail::posix
