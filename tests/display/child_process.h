#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace linetrail::display::testing {

// A program started with `arguments`, standard error kept in a file; killed if still
// running when this goes.
class ChildProcess {
  public:
    explicit ChildProcess(const std::vector<std::string>& arguments,
                          const std::vector<std::string>& unset_environment = {});
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ChildProcess(ChildProcess&&) = delete;
    ChildProcess& operator=(ChildProcess&&) = delete;

    // The exit status (128 + signal for a signal), or nothing if it is still running
    // after `timeout`.
    std::optional<int> wait(std::chrono::milliseconds timeout);
    [[nodiscard]] std::string standard_error() const;

  private:
    pid_t pid_ = -1;
    bool reaped_ = false;
    std::string error_path_;
};

}  // namespace linetrail::display::testing
