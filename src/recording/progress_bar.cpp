#include "recording/progress_bar.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <utility>

#include "posix/write_all.h"

namespace linetrail::recording {
namespace {

constexpr int FALLBACK_COLUMNS = 80;
constexpr std::string_view ERASE_LINE = "\r\033[K";

}  // namespace

ProgressBar::ProgressBar(int fd, std::string label, std::chrono::milliseconds show_after)
    : fd_(fd),
      label_(std::move(label)),
      terminal_(::isatty(fd) == 1),
      show_at_(Clock::now() + show_after) {}

ProgressBar::~ProgressBar() {
    finish();
}

int ProgressBar::columns() const {
    winsize size{};
    if (::ioctl(fd_, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) {
        return size.ws_col;
    }
    return FALLBACK_COLUMNS;
}

void ProgressBar::show(std::string_view text) const {
    // A progress bar that cannot be shown is not worth failing for.
    (void)posix::write_all(fd_, text);
}

void ProgressBar::update(std::size_t done, std::size_t total) {
    if (!terminal_ || total == 0) {
        return;
    }
    const auto now = Clock::now();
    if (now < show_at_ || (drawn_ && done < total && now - last_draw_ < REDRAW_INTERVAL)) {
        return;
    }
    done = std::min(done, total);
    const auto percent = static_cast<int>(done * 100 / total);
    const std::string suffix = "] " +
                               std::string(percent < 10    ? "  "
                                           : percent < 100 ? " "
                                                           : "") +
                               std::to_string(percent) + "%";
    // One column is left free: writing the last column makes some terminals wrap.
    const int room = columns() - 1 - static_cast<int>(label_.size() + 2 + suffix.size());
    std::string text(ERASE_LINE);
    if (room >= 10) {
        const auto bar_width = static_cast<std::size_t>(std::min(room, 50));
        const std::size_t filled = done * bar_width / total;
        text.append(label_).append(" [");
        text.append(filled, '#').append(bar_width - filled, '.');
        text.append(suffix);
    } else {
        text.append(suffix.substr(2));
    }
    show(text);
    drawn_ = true;
    last_draw_ = now;
}

void ProgressBar::finish() {
    if (drawn_) {
        show(ERASE_LINE);
        drawn_ = false;
    }
}

}  // namespace linetrail::recording
