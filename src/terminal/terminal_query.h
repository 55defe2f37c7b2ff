#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "graphics/rect.h"
#include "monitor/phosphor.h"

namespace linetrail::terminal {

// What the terminal said about itself, from its replies to the queries below.
struct TerminalReplies {
    // The primary device attributes came back. Terminals answer in order and every
    // terminal answers this one, so once it is here no other reply is still coming.
    bool attributes = false;
    bool sixel = false;           // attribute 4 in that reply
    bool kitty_graphics = false;  // the graphics protocol's query action was answered OK
    std::optional<bool> synchronized_output;      // whether mode 2026 is known
    std::optional<graphics::Size> cell_pixels;    // XTWINOPS 16t
    std::optional<graphics::Size> window_pixels;  // XTWINOPS 14t (text area)
    std::optional<monitor::Rgb> background;       // OSC 11
    std::optional<int> cursor_row;                // 1-based, from the cursor position report
    std::optional<int> cursor_column;
    std::optional<std::string> name;  // XTVERSION: the terminal's name and version
    // Secondary device attributes: the terminal's model number and firmware version.
    std::optional<int> model;
    std::optional<int> version;
    // XTSMGRAPHICS: sixel colour registers, and the largest sixel image taken.
    std::optional<int> colour_registers;
    std::optional<graphics::Size> sixel_limit;
    friend bool operator==(const TerminalReplies&, const TerminalReplies&) = default;
};

// `later` over `earlier`: what `later` says, and what only `earlier` said.
[[nodiscard]] TerminalReplies merged(TerminalReplies earlier, const TerminalReplies& later);

// The queries, DA1 last as the sentinel. `escape_strings`: whether the terminal can
// take the OSC and APC queries; the Linux console would show them as text.
[[nodiscard]] std::string terminal_queries(bool escape_strings);

// XTSMGRAPHICS, for a terminal that has said it takes sixels, with DA1 as the
// sentinel. Only then: a terminal that does not know the sequence may take it for
// SU and scroll its lines away (st does).
[[nodiscard]] std::string sixel_queries();

// Reads replies out of what came from the terminal's input. Every complete escape
// sequence is taken as the terminal's (a reply to these queries or to none: either
// way not for the shell); other bytes are type-ahead and go to `typed`. An escape
// sequence cut off at the end is left unread: the result's `unread` is where it
// starts, so it can be completed by the bytes that follow.
struct ParsedInput {
    TerminalReplies replies;
    std::string typed;
    std::size_t unread = 0;
    int sentinels = 0;      // replies to the primary device attributes
    int key_sequences = 0;  // complete sequences that are no reply: keys
};
[[nodiscard]] ParsedInput parse_terminal_input(std::string_view input);

class TerminalInput;

// Sends `queries` to the terminal on `fd` (whose input is `input_fd`, non-blocking)
// and reads what comes back into `input` for at most `budget`, stopping early once
// the sentinel's reply to these queries (and any sequence cut before it) has come;
// the late answer to an earlier call is read on the way, and is not taken for it.
// True when it came.
bool query_terminal(int fd, int input_fd, std::string_view queries,
                    std::chrono::milliseconds budget, TerminalInput& input);

// Reads what is in the terminal's input into `input` without waiting, except for
// the rest of a sequence already begun, for at most `budget`.
void read_terminal_input(int input_fd, TerminalInput& input, std::chrono::milliseconds budget);

// Reads what comes from the terminal into `input` until every round of queries sent
// has been answered and no sequence is cut, for at most `budget`.
void await_replies(int input_fd, TerminalInput& input, std::chrono::milliseconds budget);

// Puts typed keys back in the terminal's input for whatever reads it next, where the
// system allows it (TIOCSTI). Returns how many could not be put back.
[[nodiscard]] std::size_t hand_back(int input_fd, std::string_view typed);

}  // namespace linetrail::terminal
