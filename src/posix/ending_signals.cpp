#include "posix/ending_signals.h"

#include <algorithm>
#include <csignal>

namespace linetrail::posix {

std::vector<int> ending_signals() {
    std::vector<int> signals{SIGHUP,  SIGINT,  SIGQUIT,   SIGILL,  SIGTRAP, SIGABRT, SIGBUS,
                             SIGFPE,  SIGUSR1, SIGSEGV,   SIGUSR2, SIGPIPE, SIGALRM, SIGTERM,
                             SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,  SIGSYS};
#ifdef SIGSTKFLT
    signals.push_back(SIGSTKFLT);
#endif
    for (int real_time = SIGRTMIN; real_time <= SIGRTMAX; ++real_time) {
        signals.push_back(real_time);
    }
    return signals;
}

HeldSignals::HeldSignals() {
    sigemptyset(&held_);
    for (const int signal_number : ending_signals()) {
        struct sigaction action {};
        if (::sigaction(signal_number, nullptr, &action) == 0 && action.sa_handler != SIG_IGN) {
            sigaddset(&held_, signal_number);
        }
    }
    ::pthread_sigmask(SIG_BLOCK, &held_, &previous_);
}

HeldSignals::~HeldSignals() {
    ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}

bool HeldSignals::any_arrived() const {
    sigset_t pending;
    sigemptyset(&pending);
    ::sigpending(&pending);
    return std::ranges::any_of(ending_signals(), [&](int signal_number) {
        return sigismember(&held_, signal_number) == 1 &&
               sigismember(&pending, signal_number) == 1 &&
               sigismember(&previous_, signal_number) == 0;
    });
}

}  // namespace linetrail::posix
