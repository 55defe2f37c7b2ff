#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace linetrail::testing {

// The size a terminal reports (TIOCGWINSZ): cells, and pixels per cell where the
// terminal gives them (0: it gives none).
struct TerminalSize {
    int columns = 80;
    int rows = 24;
    int cell_width = 0;
    int cell_height = 0;
};

// Answers what a program asks of its terminal, as a terminal emulator would: called
// on the reader thread with what has arrived since its last answer (at most the last
// 64 KiB of it), it returns the bytes to send back, or nothing to wait for more.
using Answerer = std::function<std::string(std::string_view asked)>;

// What an answerer is shown: what has arrived since its last answer (for one that
// waits for a whole query), or each piece once, as it arrives (for one that keeps a
// model of the terminal's screen).
enum class Shown : std::uint8_t { SinceLastAnswer, EachArrival };

// Answers `query` with `reply` the first time the query arrives, and nothing else.
[[nodiscard]] Answerer answer_once(std::string query, std::string reply);

// A pseudo-terminal with its default line settings. Its two ends:
//  * the terminal end, what a program is given as its terminal (a /dev/pts device);
//  * the controller end, where the terminal emulator would sit: held here, and read
//    all the time by a thread of its own, so a program writing to the terminal end
//    never blocks.
// What arrives is kept (or, with Keep::Nothing, thrown away, for long runs), and shown
// to the answerer, if there is one. Nothing here needs a test framework, so
// benchmarks use it too.
class PseudoTerminal {
  public:
    enum class Keep : std::uint8_t { Everything, Nothing };

    explicit PseudoTerminal(TerminalSize size = {}, Keep keep = Keep::Everything,
                            Answerer answerer = {}, Shown shown = Shown::SinceLastAnswer);
    ~PseudoTerminal();
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;
    PseudoTerminal(PseudoTerminal&&) = delete;
    PseudoTerminal& operator=(PseudoTerminal&&) = delete;

    // The terminal end; -1 once closed.
    [[nodiscard]] int terminal() const { return terminal_; }
    // Sets the size the terminal end reports (a program learns of it by SIGWINCH
    // only if the terminal is its controlling one).
    void resize(TerminalSize size);
    // Sends bytes to the program, as typed on the terminal.
    void type(std::string_view bytes);
    // Output as the program writes it, byte for byte: output processing off, so that a
    // line feed is not also a carriage return. Throws std::system_error on failure.
    void pass_output_as_written() const;
    // Takes what is waiting in the terminal end's input: what a shell reading it next
    // would get.
    [[nodiscard]] std::string input_left() const;

    // Everything received so far.
    [[nodiscard]] std::string received() const;
    // Waits until what was received contains `text`; false when `timeout` passes first.
    bool wait_for(std::string_view text, std::chrono::milliseconds timeout);
    // What has arrived since the last take, once nothing more has come for `quiet`
    // (what a program wrote may take a moment to cross to the controller end).
    std::string take_received(std::chrono::milliseconds quiet = std::chrono::milliseconds(100));
    // Closes the terminal end (a program holding its own copy keeps it open) and
    // returns everything received once the controller end has reached its end.
    std::string close_and_take_all();

  private:
    void read_all();
    void answer(std::string_view arrived);
    void close_terminal();

    int controller_ = -1;
    int terminal_ = -1;
    Keep keep_;
    Answerer answerer_;
    Shown shown_;
    std::string asked_;  // since the last answer; the reader thread's alone
    std::thread reader_;
    mutable std::mutex mutex_;
    std::condition_variable arrived_;
    std::string received_;
    std::size_t taken_ = 0;  // of received_, by take_received
    std::chrono::steady_clock::time_point last_arrival_;
    bool ended_ = false;
    std::atomic<bool> stop_{false};
};

}  // namespace linetrail::testing
