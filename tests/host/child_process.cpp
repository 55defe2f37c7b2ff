/*
 * Runs a program as a child process under chosen conditions and collects its output and the way it
 * ended. run_child prepares the argument and environment arrays before it forks, because the child
 * must not allocate. The child then sets up its streams in start_child and becomes the program,
 * while the parent reads both pipes until they are closed and only then waits for the exit.
 */
#include "child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <stdexcept>
#include <system_error>

namespace linetrail::host::testing {
namespace {

// A pipe whose ends close themselves.
class Pipe {
  public:
    Pipe() {
        std::array<int, 2> fds{};
        // O_CLOEXEC drops the original ends at exec, while the copies made by dup2 stay open.
        // Otherwise the program would hold a read end of its own output and never notice that the
        // reader had gone.
        if (::pipe2(fds.data(), O_CLOEXEC) != 0) {
            throw std::system_error(errno, std::generic_category(), "pipe");
        }
        read_ = fds[0];
        write_ = fds[1];
    }
    ~Pipe() {
        close_read();
        close_write();
    }
    // A copy would close the same descriptors a second time.
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;
    Pipe(Pipe&&) = delete;
    Pipe& operator=(Pipe&&) = delete;

    [[nodiscard]] int read_end() const { return read_; }
    [[nodiscard]] int write_end() const { return write_; }
    void close_read() { close_fd(read_); }
    void close_write() { close_fd(write_); }

  private:
    // The -1 makes a repeated close harmless and tells run_child that this end is finished.
    static void close_fd(int& fd) {
        if (fd >= 0) {
            ::close(fd);
            fd = -1;
        }
    }
    int read_ = -1;
    int write_ = -1;
};

// The result points into `strings`, which must outlive it unchanged.
std::vector<char*> c_strings(const std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    pointers.reserve(strings.size() + 1);
    for (const std::string& text : strings) {
        // execve takes char* const[] but does not write through it.
        pointers.push_back(
            const_cast<char*>(text.c_str()));  // NOLINT(cppcoreguidelines-pro-type-const-cast)
    }
    // execve finds the end of the array by this null.
    pointers.push_back(nullptr);
    return pointers;
}

// Runs in the forked child: only async-signal-safe calls until exec.
[[noreturn]] void start_child(const ChildSetup& setup, const Pipe& out, const Pipe& err,
                              char* const* argv, char* const* envp) {
    (void)::signal(SIGPIPE, setup.ignore_sigpipe ? SIG_IGN : SIG_DFL);
    // An ignored signal stays ignored across exec, so writing past the limit fails with an error
    // instead of killing the program.
    if (setup.file_size_limit) {
        (void)::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{*setup.file_size_limit, *setup.file_size_limit};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    // Comes before execve, so a relative executable path is resolved from the new directory.
    if (!setup.working_directory.empty() && ::chdir(setup.working_directory.c_str()) != 0) {
        ::_exit(126);
    }
    const int null = ::open("/dev/null", O_RDONLY);
    ::dup2(null, STDIN_FILENO);
    ::dup2(out.write_end(), STDOUT_FILENO);
    ::dup2(err.write_end(), STDERR_FILENO);
    // If a standard descriptor was free, open may have returned that number, which must then stay
    // open.
    if (null > STDERR_FILENO) {
        ::close(null);
    }
    if (setup.close_stdin) {
        ::close(STDIN_FILENO);
    }
    if (setup.close_stdout) {
        ::close(STDOUT_FILENO);
    }
    if (setup.close_stderr) {
        ::close(STDERR_FILENO);
    }
    ::execve(argv[0], argv, envp);
    ::_exit(127);
}

}  // namespace

ChildOutcome run_child(const ChildSetup& setup) {
    if (setup.arguments.empty()) {
        throw std::invalid_argument("run_child: no executable");
    }
    const std::vector<char*> argv = c_strings(setup.arguments);
    // Declared outside the `if` because envp points into these strings until the fork.
    std::vector<std::string> inherited;
    if (!setup.environment) {
        for (char** variable = environ; *variable != nullptr; ++variable) {
            inherited.emplace_back(*variable);
        }
    }
    const std::vector<char*> envp = c_strings(setup.environment ? *setup.environment : inherited);

    Pipe out;
    Pipe err;
    const pid_t pid = ::fork();
    if (pid < 0) {
        throw std::system_error(errno, std::generic_category(), "fork");
    }
    if (pid == 0) {
        start_child(setup, out, err, argv.data(), envp.data());
    }
    // While the parent held a write end, read would never report the end of the output and the
    // loop below would not finish.
    out.close_write();
    err.close_write();

    ChildOutcome outcome;
    const bool limit_lines = setup.stdout_lines_before_close.has_value();
    if (limit_lines && *setup.stdout_lines_before_close == 0) {
        out.close_read();
    }
    // Small reads, so a line limit stops reading about where `head` would.
    std::array<char, 256> buffer{};
    // Both pipes are served together, since a child blocked on one full pipe would never finish
    // the other.
    while (out.read_end() >= 0 || err.read_end() >= 0) {
        std::array<pollfd, 2> fds{pollfd{out.read_end(), POLLIN, 0},
                                  pollfd{err.read_end(), POLLIN, 0}};
        if (::poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw std::system_error(errno, std::generic_category(), "poll");
        }
        for (std::size_t i = 0; i < fds.size(); ++i) {
            // poll ignores negative descriptors, so a finished pipe needs no special case.
            if (fds[i].fd < 0 || fds[i].revents == 0) {
                continue;
            }
            Pipe& pipe = i == 0 ? out : err;
            std::string& text = i == 0 ? outcome.out : outcome.err;
            const ssize_t got = ::read(pipe.read_end(), buffer.data(), buffer.size());
            if (got <= 0) {
                pipe.close_read();
                continue;
            }
            text.append(buffer.data(), static_cast<std::size_t>(got));
            // The last read is kept whole: with a limit of 1, reading "a\nb\n" leaves both lines
            // in the text.
            if (i == 0 && limit_lines &&
                static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) >=
                    *setup.stdout_lines_before_close) {
                pipe.close_read();
            }
        }
    }
    int wait_status = 0;
    while (::waitpid(pid, &wait_status, 0) < 0) {
        if (errno != EINTR) {
            throw std::system_error(errno, std::generic_category(), "waitpid");
        }
    }
    // Signal 9 gives status 137, as in a shell.
    if (WIFSIGNALED(wait_status)) {
        outcome.signal = WTERMSIG(wait_status);
        outcome.status = 128 + outcome.signal;
    } else {
        outcome.status = WEXITSTATUS(wait_status);
    }
    return outcome;
}

// "a\n\nb" gives "a", "" and "b"; "a\n" gives only "a", and empty text gives no lines.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

}  // namespace linetrail::host::testing
