#pragma once

#include <array>
#include <csignal>
#include <string_view>

namespace linetrail::display {

// While it lives, Ctrl-C (SIGINT), SIGTERM and SIGHUP first write the text that
// puts the terminal back (cursor shown, attributes reset, cursor below the picture),
// then end the process through the signal's default action, so its status is the
// usual one for that signal. The handler can only write() text prepared beforehand,
// so the text is kept up to date here whenever the picture changes shape. Signals
// the process was started ignoring stay ignored. One may exist at a time; the
// previous actions are put back when it goes.
class TerminalRestore {
  public:
    static constexpr std::array<int, 3> SIGNALS{SIGINT, SIGTERM, SIGHUP};
    static constexpr std::size_t TEXT_LIMIT = 128;

    TerminalRestore(int fd, std::string_view restore_text);
    ~TerminalRestore();

    TerminalRestore(const TerminalRestore&) = delete;
    TerminalRestore& operator=(const TerminalRestore&) = delete;
    TerminalRestore(TerminalRestore&&) = delete;
    TerminalRestore& operator=(TerminalRestore&&) = delete;

    // Text longer than TEXT_LIMIT is cut short.
    void set_restore_text(std::string_view text);

  private:
    std::array<struct sigaction, SIGNALS.size()> previous_{};
};

}  // namespace linetrail::display
