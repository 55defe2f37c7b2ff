#include "child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <utility>

namespace linetrail::testing {
namespace {

using namespace std::chrono_literals;

// A descriptor that closes itself.
class Descriptor {
  public:
    Descriptor() = default;
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() { reset(); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Descriptor& operator=(Descriptor&& other) noexcept {
        if (this != &other) {
            reset();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }

    [[nodiscard]] int get() const { return fd_; }
    [[nodiscard]] bool open() const { return fd_ >= 0; }
    void reset() {
        if (fd_ >= 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }

  private:
    int fd_ = -1;
};

struct Pipe {
    Descriptor read;
    Descriptor write;
};

Pipe make_pipe() {
    std::array<int, 2> fds{};
    if (::pipe2(fds.data(), O_CLOEXEC) != 0) {
        throw std::system_error(errno, std::generic_category(), "pipe");
    }
    return {Descriptor(fds[0]), Descriptor(fds[1])};
}

std::vector<char*> c_strings(const std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    pointers.reserve(strings.size() + 1);
    for (const std::string& text : strings) {
        // execve takes char* const[] but does not write through it.
        pointers.push_back(const_cast<char*>(text.c_str()));
    }
    pointers.push_back(nullptr);
    return pointers;
}

std::string name_of(const std::string& entry) {
    return entry.substr(0, entry.find('='));
}

std::vector<std::string> environment_for(const Command& command) {
    if (command.environment) {
        return *command.environment;
    }
    std::vector<std::string> environment;
    for (char** variable = environ; *variable != nullptr; ++variable) {
        environment.emplace_back(*variable);
    }
    const auto remove = [&environment](const std::string& name) {
        std::erase_if(environment, [&name](const std::string& e) { return name_of(e) == name; });
    };
    for (const std::string& name : command.unset_environment) {
        remove(name);
    }
    for (const std::string& entry : command.set_environment) {
        remove(name_of(entry));
        environment.push_back(entry);
    }
    return environment;
}

// The program's path: as given when it holds a slash, otherwise found in PATH.
std::string program_path(const std::string& program) {
    if (program.find('/') != std::string::npos) {
        return program;
    }
    const char* path = std::getenv("PATH");
    std::string_view folders = path != nullptr ? path : "/usr/bin:/bin";
    while (!folders.empty()) {
        const std::size_t colon = std::min(folders.find(':'), folders.size());
        std::string candidate = std::string(folders.substr(0, colon)).append("/").append(program);
        if (::access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
        folders.remove_prefix(std::min(colon + 1, folders.size()));
    }
    throw std::system_error(ENOENT, std::generic_category(), "cannot find " + program);
}

// What the forked child needs, prepared before the fork: after it only async-signal-
// safe calls are made.
struct Launch {
    const Command& command;
    const char* path;
    char* const* argv;
    char* const* envp;
    std::array<int, 3> sources;  // per standard stream: the descriptor to put there, -1: close
    int error_report;            // where the child writes errno if it cannot exec
};

[[noreturn]] void fail_in_child(int report) {
    const int error = errno;
    (void)::write(report, &error, sizeof error);
    ::_exit(127);
}

[[noreturn]] void start_child(const Launch& launch) {
    ::setpgid(0, 0);
    sigset_t none;
    ::sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    for (const int number : {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGCHLD}) {
        (void)::signal(number, SIG_DFL);
    }
    (void)::signal(SIGPIPE, launch.command.ignore_sigpipe ? SIG_IGN : SIG_DFL);
    if (launch.command.file_size_limit) {
        (void)::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{*launch.command.file_size_limit, *launch.command.file_size_limit};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    if (!launch.command.working_directory.empty() &&
        ::chdir(launch.command.working_directory.c_str()) != 0) {
        fail_in_child(launch.error_report);
    }
    // Sources first moved above the standard descriptors, so that no dup2 below
    // overwrites a source still to be used.
    std::array<int, 3> sources = launch.sources;
    for (int& source : sources) {
        if (source >= 0 && source <= STDERR_FILENO) {
            source = ::fcntl(source, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
            if (source < 0) {
                fail_in_child(launch.error_report);
            }
        }
    }
    for (int target = 0; target < 3; ++target) {
        const int source = sources.at(static_cast<std::size_t>(target));
        if (source < 0) {
            ::close(target);
        } else if (::dup2(source, target) < 0) {
            fail_in_child(launch.error_report);
        }
    }
    ::execve(launch.path, launch.argv, launch.envp);
    fail_in_child(launch.error_report);
}

int status_of(int wait_status, int& signal) {
    if (WIFSIGNALED(wait_status)) {
        signal = WTERMSIG(wait_status);
        return 128 + signal;
    }
    signal = 0;
    return WEXITSTATUS(wait_status);
}

}  // namespace

struct Child::State {
    pid_t pid = -1;
    Descriptor process;  // a pidfd: readable once the child has ended
    bool reaped = false;
    bool killed = false;
    Outcome outcome;

    // Fed and read by the pump thread.
    Descriptor input;
    Descriptor output;
    Descriptor error;
    std::string pending_input;
    std::optional<std::size_t> line_limit;
    std::atomic<bool> abandon{false};  // set by the waiter: stop reading
    std::mutex mutex;                  // guards the captured text and `pumped`
    std::condition_variable pumped_changed;
    bool pumped = false;  // set by the pump: every pipe reached its end
    std::string out;
    std::string err;
    std::thread pump;

    void run_pump();
    void finish_pump();
    void reap(int options);
};

void Child::State::run_pump() {
    std::size_t written = 0;
    std::size_t lines = 0;
    // Small reads under a line limit, so that reading stops about where `head` would.
    std::vector<char> buffer(line_limit ? 256 : 65536);
    while ((input.open() || output.open() || error.open()) && !abandon) {
        std::array<pollfd, 3> fds{pollfd{input.get(), POLLOUT, 0}, pollfd{output.get(), POLLIN, 0},
                                  pollfd{error.get(), POLLIN, 0}};
        if (::poll(fds.data(), fds.size(), 50) < 0) {
            if (errno == EINTR) {
                continue;
            }
            break;
        }
        if (fds[0].revents != 0) {
            const ssize_t put = ::write(input.get(), pending_input.data() + written,
                                        pending_input.size() - written);
            if (put < 0 && errno != EAGAIN && errno != EINTR) {
                input.reset();  // the child closed its end: the rest is not wanted
            } else if (put > 0) {
                written += static_cast<std::size_t>(put);
            }
            if (written == pending_input.size()) {
                input.reset();
            }
        }
        for (std::size_t i = 1; i < fds.size(); ++i) {
            if (fds.at(i).fd < 0 || fds.at(i).revents == 0) {
                continue;
            }
            Descriptor& from = i == 1 ? output : error;
            const ssize_t got = ::read(from.get(), buffer.data(), buffer.size());
            if (got < 0 && (errno == EINTR || errno == EAGAIN)) {
                continue;
            }
            if (got <= 0) {
                from.reset();
                continue;
            }
            const std::lock_guard lock(mutex);
            (i == 1 ? out : err).append(buffer.data(), static_cast<std::size_t>(got));
            if (i == 1 && line_limit) {
                lines +=
                    static_cast<std::size_t>(std::count(buffer.data(), buffer.data() + got, '\n'));
                if (lines >= *line_limit) {
                    output.reset();
                }
            }
        }
    }
    const std::lock_guard lock(mutex);
    pumped = true;
    pumped_changed.notify_all();
}

void Child::State::finish_pump() {
    if (!pump.joinable()) {
        return;
    }
    // Whatever still holds the pipes (a process that left the group) gets a second.
    {
        std::unique_lock lock(mutex);
        pumped_changed.wait_for(lock, 1s, [this] { return pumped; });
    }
    abandon = true;
    pump.join();
    const std::lock_guard lock(mutex);
    outcome.out = std::move(out);
    outcome.err = std::move(err);
}

void Child::State::reap(int options) {
    // Anything the child left running in its group goes with it; its pid is still
    // reserved as a zombie, so the group is surely this child's.
    siginfo_t info{};
    if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT | options) != 0 ||
        info.si_pid != pid) {
        return;
    }
    ::kill(-pid, SIGKILL);
    int wait_status = 0;
    while (::waitpid(pid, &wait_status, 0) < 0 && errno == EINTR) {
    }
    reaped = true;
    outcome.status = status_of(wait_status, outcome.signal);
    outcome.timed_out = killed;
    finish_pump();
}

Child::Child(const Command& command) : state_(std::make_unique<State>()) {
    if (command.arguments.empty()) {
        throw std::invalid_argument("Child: no program");
    }
    const std::string path = program_path(command.arguments.front());
    const std::vector<char*> argv = c_strings(command.arguments);
    const std::vector<std::string> environment = environment_for(command);
    const std::vector<char*> envp = c_strings(environment);

    Descriptor null(::open("/dev/null", O_RDWR | O_CLOEXEC));
    std::array<Pipe, 3> pipes;
    std::array<int, 3> sources{};
    const std::array<const Stream*, 3> streams{&command.stdin_stream, &command.stdout_stream,
                                               &command.stderr_stream};
    for (std::size_t i = 0; i < 3; ++i) {
        const Stream& stream = *streams.at(i);
        switch (stream.kind) {
            case Stream::Kind::Standard:
                if (i == 0 && !command.input) {
                    sources.at(i) = null.get();
                } else {
                    pipes.at(i) = make_pipe();
                    sources.at(i) = (i == 0 ? pipes.at(i).read : pipes.at(i).write).get();
                }
                break;
            case Stream::Kind::Null:
                sources.at(i) = null.get();
                break;
            case Stream::Kind::Closed:
                sources.at(i) = -1;
                break;
            case Stream::Kind::Descriptor:
                sources.at(i) = stream.descriptor;
                break;
        }
    }
    // A reader gone before the child writes anything: closed before the child starts,
    // so that however late this process runs again, no write of the child's finds it.
    if (command.stdout_lines_before_close == 0U) {
        pipes[1].read.reset();
    }
    Pipe report = make_pipe();
    const Launch launch{command,     path.c_str(), argv.data(),
                        envp.data(), sources,      report.write.get()};

    const pid_t pid = ::fork();
    if (pid < 0) {
        throw std::system_error(errno, std::generic_category(), "fork");
    }
    if (pid == 0) {
        start_child(launch);
    }
    state_->pid = pid;
    ::setpgid(pid, pid);  // also done by the child: whichever runs first
    report.write.reset();
    int error = 0;
    ssize_t got = 0;
    while ((got = ::read(report.read.get(), &error, sizeof error)) < 0 && errno == EINTR) {
    }
    if (got > 0) {
        int ignored = 0;
        ::waitpid(pid, &ignored, 0);
        state_->reaped = true;
        throw std::system_error(error, std::generic_category(),
                                "cannot start " + command.arguments.front());
    }
    // Through syscall: this C library's header declares pidfd_open without C linkage.
    state_->process = Descriptor(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));

    state_->input = std::move(pipes[0].write);
    state_->output = std::move(pipes[1].read);
    state_->error = std::move(pipes[2].read);
    if (state_->input.open()) {
        (void)::fcntl(state_->input.get(), F_SETFL, O_NONBLOCK);
        state_->pending_input = *command.input;
        if (state_->pending_input.empty()) {
            state_->input.reset();
        }
    }
    state_->line_limit = command.stdout_lines_before_close;
    state_->pump = std::thread([state = state_.get()] { state->run_pump(); });
}

Child::~Child() {
    if (state_ && !state_->reaped) {
        (void)kill();
    }
}

pid_t Child::pid() const {
    return state_->pid;
}

bool Child::send_signal(int signal_number) {
    return !state_->reaped && ::kill(state_->pid, signal_number) == 0;
}

std::optional<Outcome> Child::wait(std::chrono::milliseconds timeout) {
    if (!state_->reaped) {
        pollfd ready{state_->process.get(), POLLIN, 0};
        const auto end = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                end - std::chrono::steady_clock::now());
            const int polled = ::poll(&ready, 1, static_cast<int>(std::max(left.count(), 0L)));
            if (polled > 0 || (polled < 0 && errno != EINTR) || left.count() <= 0) {
                break;
            }
        }
        state_->reap(WNOHANG);
        if (!state_->reaped) {
            return std::nullopt;
        }
    }
    return state_->outcome;
}

Outcome Child::kill() {
    if (!state_->reaped) {
        state_->killed = true;
        ::kill(-state_->pid, SIGKILL);
        ::kill(state_->pid, SIGKILL);
        state_->reap(0);
    }
    return state_->outcome;
}

Outcome run(const Command& command, std::chrono::milliseconds timeout) {
    Child child(command);
    if (std::optional<Outcome> outcome = child.wait(timeout)) {
        return *outcome;
    }
    return child.kill();
}

std::string describe(const Outcome& outcome) {
    std::string text = "status " + std::to_string(outcome.status);
    if (outcome.signal != 0) {
        text += " (signal " + std::to_string(outcome.signal) + ")";
    }
    if (outcome.timed_out) {
        text += ", killed when its time ran out";
    }
    return text + "; standard error: \"" + outcome.err + "\"";
}

}  // namespace linetrail::testing
