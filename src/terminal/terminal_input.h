#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "terminal/terminal_query.h"

namespace linetrail::terminal {

// What comes from the terminal's input, read as a terminal sends it: in any number of
// pieces, at any time. Every complete escape sequence is the terminal's (a reply, or
// a key with a sequence of its own); a sequence cut between two reads is kept until
// its end comes, and is never taken for a key; other bytes are typed keys.
//
// Memory is bounded: a sequence still unfinished after SEQUENCE_LIMIT bytes is
// garbage, dropped up to its end; typed keys beyond TYPED_LIMIT are counted, not kept.
class TerminalInput {
  public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::size_t SEQUENCE_LIMIT = 4096;
    static constexpr std::size_t TYPED_LIMIT = 4096;

    // Takes what was read at `now`.
    void feed(std::string_view bytes, Clock::time_point now);

    // Everything the terminal answered so far, later answers over earlier ones.
    [[nodiscard]] const TerminalReplies& replies() const { return replies_; }
    // How many replies to the sentinel (primary device attributes) have come.
    [[nodiscard]] int sentinels() const { return sentinels_; }
    // Counts one more round of queries sent, ended by the sentinel, and returns how
    // many sentinel replies its answer makes: terminals answer in order, so that is
    // its own, however late the answers to earlier rounds come.
    int expect_sentinel() { return ++sentinels_expected_; }
    // Whether a round of queries sent is still unanswered.
    [[nodiscard]] bool replies_due() const { return sentinels_ < sentinels_expected_; }
    // How many rounds of queries sent are still unanswered.
    [[nodiscard]] int rounds_due() const { return std::max(0, sentinels_expected_ - sentinels_); }
    // The answers to the next `rounds` rounds due were read elsewhere (by a signal's
    // handler, as the process stopped): they count as come, and a sequence cut before
    // them is no longer waiting for its rest.
    void answered_elsewhere(int rounds);
    // Whether part of a sequence is waiting for the rest.
    [[nodiscard]] bool cut() const { return !pending_.empty() || discarding_ != Discard::No; }
    // Bytes held for a cut sequence.
    [[nodiscard]] std::size_t held() const { return pending_.size(); }

    // The typed keys since the last take.
    [[nodiscard]] std::string take_typed();
    // Typed keys that did not fit, since the start.
    [[nodiscard]] std::size_t typed_lost() const { return typed_lost_; }
    // How many sequences that are no reply (keys such as arrows) came since the last take.
    [[nodiscard]] int take_key_sequences();
    // The Esc key: an ESC that came last and has had nothing after it for `wait`
    // (a reply's ESC is followed by the rest of the reply). Taken once.
    [[nodiscard]] bool take_escape(Clock::time_point now, std::chrono::milliseconds wait);

  private:
    enum class Discard : std::uint8_t { No, ToStringEnd, ToFinalByte };
    void discard(std::string_view& bytes);

    std::string pending_;  // a cut sequence, from its ESC
    Clock::time_point last_arrival_{};
    Discard discarding_ = Discard::No;
    bool discard_escape_ = false;  // the last byte dropped was ESC (an ST may follow)
    TerminalReplies replies_;
    int sentinels_ = 0;
    int sentinels_expected_ = 0;
    int key_sequences_ = 0;
    std::string typed_;
    std::size_t typed_lost_ = 0;
};

}  // namespace linetrail::terminal
