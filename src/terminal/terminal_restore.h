#pragma once

#include <termios.h>

#include <array>
#include <chrono>
#include <csignal>
#include <cstddef>
#include <string_view>
#include <vector>

namespace linetrail::terminal {

// How the terminal's input is set while the display runs.
enum class InputMode : std::uint8_t {
    Lines,  // echo off; input stays line by line for whatever reads it next
    Keys,   // echo off, each key readable at once (no line editing)
};

// While it lives, the terminal on `fd` is the display's: echo is off (type-ahead is
// kept, never flushed), and every signal whose default action ends the process first
// writes the restore text (cursor shown, attributes reset, cursor below the picture)
// and puts the terminal's settings back, then ends the process by that same signal,
// so its status is the usual one. SIGTSTP (Ctrl-Z) restores the same way and then
// stops; once continued, the display's settings come back and resumed() reports it,
// so the picture can be drawn afresh below whatever the shell wrote meanwhile. Signals
// the process was started ignoring stay ignored. The handlers only write() text
// prepared beforehand, so the text is kept up to date here. The settings and previous
// actions are put back when it goes.
//
// A handler never waits on the terminal for long: what the terminal does not take
// within HANDLER_WAIT (output paused with Ctrl-S, a reader that stopped) is left
// unwritten, and the settings are put back and the process ends all the same.
//
// One may exist at a time: making a second while one lives throws std::logic_error.
class TerminalRestore {
  public:
    static constexpr std::size_t TEXT_LIMIT = 128;
    static constexpr std::chrono::milliseconds HANDLER_WAIT{100};

    TerminalRestore(int fd, InputMode input, std::string_view restore_text);
    ~TerminalRestore();

    TerminalRestore(const TerminalRestore&) = delete;
    TerminalRestore& operator=(const TerminalRestore&) = delete;
    TerminalRestore(TerminalRestore&&) = delete;
    TerminalRestore& operator=(TerminalRestore&&) = delete;

    // Text longer than TEXT_LIMIT is cut short.
    void set_restore_text(std::string_view text);
    // Between the two, a frame is being written: a signal then ends the sequence cut
    // short (and the synchronized update, when the frame is one) and puts the cursor
    // back where the frame saved it (DECRC; every frame saves it where it is parked)
    // before the restore text.
    void begin_frame(bool synchronized);
    void end_frame();
    // Whether the frame begun was cut short by a stop (Ctrl-Z): the restore text ended
    // it, so the rest of it is not to be written.
    [[nodiscard]] bool frame_cut() const;
    // True once after each time the process was stopped and continued.
    [[nodiscard]] bool resumed();
    // Changes how input is read from now on (and after a stop).
    void set_input(InputMode input);
    // How many rounds of queries, each ended by a primary device attributes query,
    // the terminal still owes replies to, and where its input is read. A process that
    // ends with replies owed reads its input until they have come, within
    // HANDLER_WAIT, so that they do not reach the shell as typing.
    void set_replies_owed(int input_fd, int rounds);
    // How many of them are still owed: fewer once a stop has read some.
    [[nodiscard]] int replies_owed() const;

    // Signals whose default action ends the process, and that a process can catch.
    [[nodiscard]] static std::vector<int> ending_signals();

  private:
    std::vector<int> caught_;
    std::vector<struct sigaction> previous_;
};

}  // namespace linetrail::terminal
