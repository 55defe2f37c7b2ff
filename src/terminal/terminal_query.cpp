#include "terminal/terminal_query.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <vector>

#include "posix/write_all.h"
#include "terminal/terminal_input.h"
#include "terminal/terminal_restore.h"

namespace linetrail::terminal {
namespace {

constexpr char ESC = '\x1b';
constexpr char BEL = '\x07';
constexpr int NUMBER_LIMIT = 1'000'000;  // larger numbers in a reply are clamped
constexpr int KITTY_QUERY_ID = 31;
constexpr std::size_t NAME_LIMIT = 64;

// The numbers of a control sequence's parameters ("62;4" -> 62, 4); an empty one is 0.
std::vector<int> numbers_of(std::string_view parameters) {
    std::vector<int> numbers{0};
    for (const char c : parameters) {
        if (c == ';' || c == ':') {
            numbers.push_back(0);
        } else if (c >= '0' && c <= '9') {
            int& n = numbers.back();
            n = std::min(n * 10 + (c - '0'), NUMBER_LIMIT);
        }
    }
    return numbers;
}

// Reads one reply; false when the sequence is no reply (a key).
bool read_csi(std::string_view parameters, std::string_view intermediates, char final_byte,
              TerminalReplies& replies) {
    const char prefix = parameters.empty() ? '\0' : parameters.front();
    const bool private_prefix = prefix == '?' || prefix == '>' || prefix == '<' || prefix == '=';
    const std::vector<int> n = numbers_of(private_prefix ? parameters.substr(1) : parameters);
    if (final_byte == 'c' && prefix == '>' && intermediates.empty() && n.size() >= 2) {
        replies.model = n[0];
        replies.version = n[1];
    } else if (final_byte == 'S' && prefix == '?' && intermediates.empty() && n.size() >= 3 &&
               n[1] == 0) {
        // Item, status (0: done), value(s). A reply that is not of this form (mlterm
        // 3.9 answers the geometry with "?1;3;0S") says nothing.
        if (n[0] == 1 && n.size() == 3 && n[2] > 0) {
            replies.colour_registers = n[2];
        } else if (n[0] == 2 && n.size() == 4 && n[2] > 0 && n[3] > 0) {
            replies.sixel_limit = graphics::Size{n[2], n[3]};
        }
    } else if (final_byte == 'S' && prefix == '?' && intermediates.empty()) {
        // A graphics item not known or not set: nothing learned, but a reply.
    } else if (final_byte == 'c' && prefix == '?' && intermediates.empty()) {
        replies.attributes = true;
        for (std::size_t i = 1; i < n.size(); ++i) {
            replies.sixel = replies.sixel || n[i] == 4;
        }
    } else if (final_byte == 't' && !private_prefix && n.size() == 3 && n[1] > 0 && n[2] > 0) {
        const graphics::Size size{.width = n[2], .height = n[1]};
        if (n[0] == 6) {
            replies.cell_pixels = size;
        } else if (n[0] == 4) {
            replies.window_pixels = size;
        }
    } else if (final_byte == 'y' && prefix == '?' && intermediates == "$" && n.size() == 2 &&
               n[0] == 2026) {
        // 1 or 2: set or reset now; 3: always set; 0 or 4: not there.
        replies.synchronized_output = n[1] >= 1 && n[1] <= 3;
    } else if (final_byte == 'R' && !private_prefix && n.size() == 2 && n[0] > 0 && n[1] > 0) {
        replies.cursor_row = n[0];
        replies.cursor_column = n[1];
    } else {
        return false;
    }
    return true;
}

// One channel of an X colour value (rgb:RRRR/GGGG/BBBB): 1 to 4 hex digits, scaled to 0..255.
std::optional<std::uint8_t> channel_of(std::string_view hex) {
    if (hex.empty() || hex.size() > 4) {
        return std::nullopt;
    }
    unsigned value = 0;
    for (const char c : hex) {
        const int digit = c >= '0' && c <= '9'   ? c - '0'
                          : c >= 'a' && c <= 'f' ? c - 'a' + 10
                          : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                 : -1;
        if (digit < 0) {
            return std::nullopt;
        }
        value = value * 16 + static_cast<unsigned>(digit);
    }
    const unsigned largest = (1U << (4 * hex.size())) - 1;
    return static_cast<std::uint8_t>((value * 255 + largest / 2) / largest);
}

void read_osc(std::string_view text, TerminalReplies& replies) {
    for (const std::string_view head : {"11;rgb:", "11;rgba:"}) {
        if (!text.starts_with(head)) {
            continue;
        }
        std::array<std::uint8_t, 3> rgb{};
        std::string_view rest = text.substr(head.size());
        for (std::size_t i = 0; i < rgb.size(); ++i) {
            const std::size_t slash = rest.find('/');
            const auto channel = channel_of(rest.substr(0, slash));
            if (!channel || (i < 2 && slash == std::string_view::npos)) {
                return;
            }
            rgb[i] = *channel;
            rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash + 1);
        }
        replies.background = monitor::Rgb{rgb[0], rgb[1], rgb[2]};
        return;
    }
}

void read_apc(std::string_view text, TerminalReplies& replies) {
    // G<keys>;<message>: the answer to the query action names the query's id.
    const std::size_t semicolon = text.find(';');
    if (!text.starts_with('G') || semicolon == std::string_view::npos) {
        return;
    }
    const std::string_view keys = text.substr(1, semicolon - 1);
    const std::string id = "i=" + std::to_string(KITTY_QUERY_ID);
    bool ours = false;
    for (std::size_t at = 0; at <= keys.size();) {
        const std::size_t comma = std::min(keys.find(',', at), keys.size());
        ours = ours || keys.substr(at, comma - at) == id;
        at = comma + 1;
    }
    if (ours && text.substr(semicolon + 1) == "OK") {
        replies.kitty_graphics = true;
    }
}

// Where the control string starting at `from` ends (just past its terminator), or
// npos when it has not ended yet.
std::size_t string_end(std::string_view input, std::size_t from, bool bell_ends) {
    for (std::size_t i = from; i < input.size(); ++i) {
        if (bell_ends && input[i] == BEL) {
            return i + 1;
        }
        if (input[i] == ESC) {
            if (i + 1 == input.size()) {
                return std::string_view::npos;
            }
            return input[i + 1] == '\\' ? i + 2 : i;  // ESC of anything else ends it early
        }
    }
    return std::string_view::npos;
}

}  // namespace

TerminalReplies merged(TerminalReplies earlier, const TerminalReplies& later) {
    const auto over = [](auto& field, const auto& newer) {
        if (newer) {
            field = newer;
        }
    };
    earlier.attributes = earlier.attributes || later.attributes;
    earlier.sixel = earlier.sixel || later.sixel;
    earlier.kitty_graphics = earlier.kitty_graphics || later.kitty_graphics;
    over(earlier.synchronized_output, later.synchronized_output);
    over(earlier.cell_pixels, later.cell_pixels);
    over(earlier.window_pixels, later.window_pixels);
    over(earlier.background, later.background);
    over(earlier.cursor_row, later.cursor_row);
    over(earlier.cursor_column, later.cursor_column);
    over(earlier.name, later.name);
    over(earlier.model, later.model);
    over(earlier.version, later.version);
    over(earlier.colour_registers, later.colour_registers);
    over(earlier.sixel_limit, later.sixel_limit);
    return earlier;
}

std::string terminal_queries(bool escape_strings) {
    std::string queries;
    if (escape_strings) {
        queries += "\x1b_Gi=" + std::to_string(KITTY_QUERY_ID) + ",s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\";
        queries += "\x1b]11;?\x1b\\";
        queries += "\x1b[>c";  // secondary device attributes (the console answers DA1)
    }
    queries += "\x1b[?2026$p";  // synchronized output
    queries += "\x1b[16t";      // cell size in pixels
    queries += "\x1b[14t";      // text area size in pixels
    queries += "\x1b[>0q";      // XTVERSION: the terminal's name
    queries += "\x1b[6n";       // cursor position
    queries += "\x1b[c";        // primary device attributes: the sentinel
    return queries;
}

std::string sixel_queries() {
    return "\x1b[?1;1;0S"  // sixel colour registers
           "\x1b[?2;4;0S"  // the largest sixel image
           "\x1b[c";
}

ParsedInput parse_terminal_input(std::string_view input) {
    ParsedInput parsed;
    std::size_t i = 0;
    const auto cut_off = [&parsed, &input](std::size_t at) {
        parsed.unread = at;
        input = input.substr(0, at);
    };
    while (i < input.size()) {
        if (input[i] != ESC) {
            parsed.typed.push_back(input[i++]);
            continue;
        }
        if (i + 1 == input.size()) {
            cut_off(i);
            break;
        }
        const char kind = input[i + 1];
        if (kind == '[') {
            std::size_t j = i + 2;
            while (j < input.size() && input[j] >= 0x30 && input[j] <= 0x3F) {
                ++j;
            }
            const std::size_t intermediates_at = j;
            while (j < input.size() && input[j] >= 0x20 && input[j] <= 0x2F) {
                ++j;
            }
            if (j == input.size()) {
                cut_off(i);
                break;
            }
            if (input[j] >= 0x40 && input[j] <= 0x7E) {
                const bool sentinel = input[j] == 'c' && input[i + 2] == '?';
                if (!read_csi(input.substr(i + 2, intermediates_at - i - 2),
                              input.substr(intermediates_at, j - intermediates_at), input[j],
                              parsed.replies)) {
                    ++parsed.key_sequences;
                } else if (sentinel) {
                    ++parsed.sentinels;
                }
                i = j + 1;
            } else {
                i = j;  // broken off: what came so far is dropped
            }
        } else if (kind == ']' || kind == '_' || kind == 'P' || kind == '^' || kind == 'X') {
            const std::size_t end = string_end(input, i + 2, kind == ']');
            if (end == std::string_view::npos) {
                cut_off(i);
                break;
            }
            std::string_view text = input.substr(i + 2, end - i - 2);
            if (text.ends_with("\x1b\\")) {
                text.remove_suffix(2);
            } else if (text.ends_with(BEL)) {
                text.remove_suffix(1);
            }
            if (kind == 'P' && text.starts_with(">|")) {
                parsed.replies.name = std::string(text.substr(2, NAME_LIMIT));
            } else if (kind == ']') {
                read_osc(text, parsed.replies);
            } else if (kind == '_') {
                read_apc(text, parsed.replies);
            }
            i = end;
        } else if (kind == 'O') {  // SS3 and one more byte
            if (i + 2 == input.size()) {
                cut_off(i);
                break;
            }
            i += 3;
            ++parsed.key_sequences;
        } else {
            i += kind == ESC ? 1 : 2;
            parsed.key_sequences += kind == ESC ? 0 : 1;  // Alt and a key
        }
    }
    if (parsed.unread == 0) {
        parsed.unread = input.size();
    }
    return parsed;
}

namespace {

// Reads what is in the terminal's input into `input`, waiting for more until
// `done()` or `deadline`; without waiting when `deadline` has passed. False when the
// input has ended or failed.
template <typename Done>
bool read_into(int input_fd, TerminalInput& input, TerminalInput::Clock::time_point deadline,
               Done done) {
    using Clock = TerminalInput::Clock;
    std::array<char, 4096> buffer{};
    for (;;) {
        // A terminal read with VMIN = 0 gives 0 bytes when nothing is there, as a
        // non-blocking one gives EAGAIN: either way, nothing for now.
        const ssize_t got = ::read(input_fd, buffer.data(), buffer.size());
        if (got > 0) {
            input.feed(std::string_view(buffer.data(), static_cast<std::size_t>(got)),
                       Clock::now());
            continue;
        }
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            return false;
        }
        if (done()) {
            return true;
        }
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            return true;
        }
        pollfd ready{.fd = input_fd, .events = POLLIN, .revents = 0};
        const int polled = ::poll(&ready, 1, static_cast<int>(left.count()));
        if (polled < 0 && errno != EINTR) {
            return false;
        }
        if (polled > 0 && (ready.revents & POLLIN) == 0) {
            return false;  // hung up, or no terminal
        }
    }
}

}  // namespace

bool query_terminal(int fd, int input_fd, std::string_view queries,
                    std::chrono::milliseconds budget, TerminalInput& input) {
    if (posix::write_all(fd, queries) != 0) {
        return false;
    }
    // Not one more than have come: an earlier round's late answer is no answer to this.
    const int awaited = input.expect_sentinel();
    (void)read_into(input_fd, input, TerminalInput::Clock::now() + budget,
                    [&input, awaited] { return input.sentinels() >= awaited && !input.cut(); });
    return input.sentinels() >= awaited;
}

void read_terminal_input(int input_fd, TerminalInput& input, std::chrono::milliseconds budget) {
    (void)read_into(input_fd, input, TerminalInput::Clock::now() + budget,
                    [&input] { return !input.cut(); });
}

void await_replies(int input_fd, TerminalInput& input, std::chrono::milliseconds budget) {
    (void)read_into(input_fd, input, TerminalInput::Clock::now() + budget,
                    [&input] { return !input.replies_due() && !input.cut(); });
}

std::size_t hand_back(int input_fd, std::string_view typed) {
    for (std::size_t i = 0; i < typed.size(); ++i) {
        if (::ioctl(input_fd, TIOCSTI, &typed[i]) != 0) {
            return typed.size() - i;
        }
    }
    return 0;
}

}  // namespace linetrail::terminal
