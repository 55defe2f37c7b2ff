#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

namespace linetrail::recording {

// A one-line progress bar on a terminal, redrawn in place:
//   writing 'run.gif' [##########...........]  48%
// It shows nothing unless its file descriptor is a terminal and the work has gone on
// longer than `show_after`, and finish() (or destruction) erases it, leaving the line
// as it was.
class ProgressBar {
  public:
    static constexpr std::chrono::milliseconds DEFAULT_SHOW_AFTER{250};

    ProgressBar(int fd, std::string label,
                std::chrono::milliseconds show_after = DEFAULT_SHOW_AFTER);
    ~ProgressBar();

    ProgressBar(const ProgressBar&) = delete;
    ProgressBar& operator=(const ProgressBar&) = delete;
    ProgressBar(ProgressBar&&) = delete;
    ProgressBar& operator=(ProgressBar&&) = delete;

    void update(std::size_t done, std::size_t total);
    void finish();

  private:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds REDRAW_INTERVAL{50};

    [[nodiscard]] int columns() const;
    void show(std::string_view text) const;

    int fd_ = -1;
    std::string label_;
    bool terminal_ = false;
    bool drawn_ = false;
    Clock::time_point show_at_;
    Clock::time_point last_draw_;
};

}  // namespace linetrail::recording
