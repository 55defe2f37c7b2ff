#include "terminal/terminal_input.h"

#include <algorithm>

namespace linetrail::terminal {
namespace {

constexpr char ESC = '\x1b';
constexpr char BEL = '\x07';

}  // namespace

void TerminalInput::discard(std::string_view& bytes) {
    while (discarding_ != Discard::No && !bytes.empty()) {
        const char c = bytes.front();
        if (discard_escape_) {
            // ESC \ ends the string; an ESC of anything else ends it early and starts
            // a sequence of its own.
            discard_escape_ = false;
            discarding_ = Discard::No;
            if (c == '\\') {
                bytes.remove_prefix(1);
            } else {
                pending_.assign(1, ESC);
            }
            return;
        }
        if (c == ESC) {
            bytes.remove_prefix(1);
            if (discarding_ == Discard::ToFinalByte) {
                discarding_ = Discard::No;
                pending_.assign(1, ESC);
                return;
            }
            discard_escape_ = true;
            continue;
        }
        bytes.remove_prefix(1);
        const bool final_byte = c >= 0x40 && c <= 0x7E;
        if ((discarding_ == Discard::ToStringEnd && c == BEL) ||
            (discarding_ == Discard::ToFinalByte && final_byte)) {
            discarding_ = Discard::No;
        }
    }
}

void TerminalInput::feed(std::string_view bytes, Clock::time_point now) {
    if (bytes.empty()) {
        return;
    }
    last_arrival_ = now;
    discard(bytes);
    pending_.append(bytes);
    if (pending_.empty()) {
        return;
    }
    const ParsedInput parsed = parse_terminal_input(pending_);
    replies_ = merged(replies_, parsed.replies);
    sentinels_ += parsed.sentinels;
    key_sequences_ += parsed.key_sequences;
    const std::size_t room = TYPED_LIMIT - std::min(TYPED_LIMIT, typed_.size());
    typed_.append(parsed.typed, 0, room);
    typed_lost_ += parsed.typed.size() - std::min(room, parsed.typed.size());
    pending_.erase(0, parsed.unread);
    if (pending_.size() > SEQUENCE_LIMIT) {
        // pending_ starts with ESC: a control string, or a sequence of parameters.
        const char kind = pending_[1];
        const bool string = kind == ']' || kind == '_' || kind == 'P' || kind == '^' || kind == 'X';
        discarding_ = string ? Discard::ToStringEnd : Discard::ToFinalByte;
        discard_escape_ = string && pending_.back() == ESC;
        pending_.clear();
    }
}

void TerminalInput::answered_elsewhere(int rounds) {
    if (rounds <= 0) {
        return;
    }
    sentinels_ = std::min(sentinels_ + rounds, sentinels_expected_);
    pending_.clear();
    discarding_ = Discard::No;
    discard_escape_ = false;
}

std::string TerminalInput::take_typed() {
    return std::exchange(typed_, {});
}

int TerminalInput::take_key_sequences() {
    return std::exchange(key_sequences_, 0);
}

bool TerminalInput::take_escape(Clock::time_point now, std::chrono::milliseconds wait) {
    if (pending_.size() != 1 || pending_[0] != ESC || discarding_ != Discard::No ||
        now - last_arrival_ < wait) {
        return false;
    }
    pending_.clear();
    return true;
}

}  // namespace linetrail::terminal
