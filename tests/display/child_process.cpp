/*
 * Runs a program by fork and execv, with standard error sent to a temporary file and the other
 * standard streams to /dev/null. The constructor starts it, wait polls for its end, and the
 * destructor kills a child not yet reaped and removes the file. Once wait has reaped the child the
 * system may reuse its pid, so reaped_ keeps the destructor from signalling it.
 */
#include "child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace linetrail::display::testing {

ChildProcess::ChildProcess(const std::vector<std::string>& arguments,
                           const std::vector<std::string>& unset_environment) {
    // The process id and the object's address keep the names of children alive together apart.
    error_path_ = (std::filesystem::temp_directory_path() /
                   ("linetrail-child-" + std::to_string(::getpid()) + "-" +
                    std::to_string(reinterpret_cast<std::uintptr_t>(this)) + ".err"))
                      .string();
    std::vector<char*> argv;
    for (const auto& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    pid_ = ::fork();
    if (pid_ < 0) {
        throw std::runtime_error("fork failed");
    }
    // Only the child enters here. It leaves through execv or, if that fails, through _exit with
    // 127, which skips the exit handlers and stream buffers copied from the parent.
    if (pid_ == 0) {
        for (const auto& name : unset_environment) {
            ::unsetenv(name.c_str());
        }
        const int error = ::open(error_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(error, STDERR_FILENO);
        ::dup2(null, STDOUT_FILENO);
        ::dup2(null, STDIN_FILENO);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
}

ChildProcess::~ChildProcess() {
    if (!reaped_) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    ::unlink(error_path_.c_str());
}

std::optional<int> ChildProcess::wait(std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    // Polls at least once, even with a timeout of zero.
    do {
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            reaped_ = true;
            return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (std::chrono::steady_clock::now() < end);
    return std::nullopt;
}

std::string ChildProcess::standard_error() const {
    std::ifstream file(error_path_);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

}  // namespace linetrail::display::testing
