#pragma once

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

}  // namespace linetrail::posix
