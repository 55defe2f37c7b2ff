#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace linetrail::testing {

// Where one of a child's standard streams is connected.
struct Stream {
    enum class Kind : std::uint8_t {
        Standard,    // standard input: Command::input, or /dev/null; output: captured
        Null,        // /dev/null
        Closed,      // not open at all in the child
        Descriptor,  // a descriptor of ours, e.g. a pseudo-terminal's terminal end
    };
    Kind kind = Kind::Standard;
    int descriptor = -1;

    static Stream null() { return {Kind::Null, -1}; }
    static Stream closed() { return {Kind::Closed, -1}; }
    static Stream to(int fd) { return {Kind::Descriptor, fd}; }
};

// How a child process is started.
struct Command {
    Command() = default;
    // The program and its arguments, e.g. Command({"sh", "-c", "exit 3"}).
    Command(std::initializer_list<std::string> program_and_arguments)
        : arguments(program_and_arguments) {}
    explicit Command(std::vector<std::string> program_and_arguments)
        : arguments(std::move(program_and_arguments)) {}

    // arguments[0] is the program: a path, or a name looked up in PATH.
    std::vector<std::string> arguments;
    // The environment: exactly `environment` when it is given (entries passed as
    // they are, malformed ones too); otherwise ours, less the names in
    // `unset_environment`, with the "NAME=VALUE" entries of `set_environment` added
    // or replacing what was there.
    std::optional<std::vector<std::string>> environment;
    std::vector<std::string> unset_environment;
    std::vector<std::string> set_environment;
    std::filesystem::path working_directory;  // ours when empty
    // Written to standard input (when it is Standard), which then reaches its end.
    std::optional<std::string> input;
    Stream stdin_stream;
    Stream stdout_stream;
    Stream stderr_stream;
    // Stop reading captured standard output after this many lines and close it, as
    // `head -n N` does (0 closes it before the child writes anything).
    std::optional<std::size_t> stdout_lines_before_close;
    bool ignore_sigpipe = false;            // SIGPIPE ignored in the child
    std::optional<rlim_t> file_size_limit;  // RLIMIT_FSIZE, with SIGXFSZ ignored
};

struct Outcome {
    int status = -1;         // the exit status, or 128 + the signal that ended it
    int signal = 0;          // the signal that ended it, 0 if it exited
    bool timed_out = false;  // it outlived its time and was killed
    std::string out;         // captured standard output, as far as it was read
    std::string err;         // captured standard error
};

// A running child process, in a process group of its own. Its captured output is
// read as it comes, so it never blocks on a full pipe. If it is still running when
// this goes, its whole group is killed and it is reaped.
class Child {
  public:
    // Throws std::system_error when the program cannot be started (not found, not
    // executable, a working directory that cannot be entered).
    explicit Child(const Command& command);
    ~Child();
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    Child(Child&&) = delete;
    Child& operator=(Child&&) = delete;

    [[nodiscard]] pid_t pid() const;
    // Sends `signal_number` to the child alone (not its group). False once it has ended.
    bool send_signal(int signal_number);
    // The outcome once the child has ended, or nothing while it is still running
    // after `timeout`. Output is complete once the child and everything holding its
    // pipes have ended (or at most a second after the child).
    std::optional<Outcome> wait(std::chrono::milliseconds timeout);
    // Ends the child's whole group with SIGKILL if it is still running, and reports
    // it as timed out in that case.
    Outcome kill();

  private:
    struct State;
    std::unique_ptr<State> state_;
};

// Runs a command to its end. A child still running after `timeout` is killed, and
// its outcome says it timed out.
Outcome run(const Command& command,
            std::chrono::milliseconds timeout = std::chrono::milliseconds(600'000));

// Describes an outcome for a failure message: status, signal and standard error.
std::string describe(const Outcome& outcome);

}  // namespace linetrail::testing
