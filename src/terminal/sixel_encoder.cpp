#include "terminal/sixel_encoder.h"

#include <algorithm>

namespace linetrail::terminal {
namespace {

void append_number(std::string& out, int n) {
    out.append(std::to_string(n));
}

void append_run(std::string& out, char sixel, int count) {
    if (count >= 4) {
        out.push_back('!');
        append_number(out, count);
        out.push_back(sixel);
    } else {
        out.append(static_cast<std::size_t>(count), sixel);
    }
}

int percent(std::uint8_t channel) {
    return (channel * 100 + 127) / 255;
}

}  // namespace

void append_sixels(const LitMap& picture, const LitMap* before, graphics::Rect rect,
                   monitor::Rgb lit, std::string& out) {
    // P2 = 1: pixels given no colour are left as they are. Square pixels.
    out.append("\x1bP0;1;0q\"1;1;");
    append_number(out, rect.width);
    out.push_back(';');
    append_number(out, rect.height);
    out.append("#0;2;0;0;0#1;2;");
    append_number(out, percent(lit.r));
    out.push_back(';');
    append_number(out, percent(lit.g));
    out.push_back(';');
    append_number(out, percent(lit.b));
    std::vector<std::uint8_t> bits(static_cast<std::size_t>(rect.width));
    for (int top = rect.y; top < rect.y + rect.height; top += SIXEL_ROWS) {
        if (top > rect.y) {
            out.push_back('-');
        }
        const int rows = std::min(SIXEL_ROWS, rect.y + rect.height - top);
        if (before == nullptr) {
            // Every pixel painted: the whole row black in one run, then the lit pixels
            // over it (a later colour wins), far shorter than black's own pattern, the
            // lit one's complement.
            out.append("#0");
            append_run(out, static_cast<char>('?' + (1U << rows) - 1), rect.width);
            out.push_back('$');
        }
        for (int colour = before == nullptr ? 1 : 0; colour < 2; ++colour) {
            std::fill(bits.begin(), bits.end(), 0);
            bool any = false;
            for (int k = 0; k < rows; ++k) {
                const std::uint8_t* now_row = picture.row(top + k);
                const std::uint8_t* old_row = before != nullptr ? before->row(top + k) : nullptr;
                for (int x = 0; x < rect.width; ++x) {
                    const std::uint8_t value = now_row[rect.x + x];
                    const bool paint = old_row == nullptr || old_row[rect.x + x] != value;
                    if (paint && value == colour) {
                        bits[static_cast<std::size_t>(x)] |= static_cast<std::uint8_t>(1U << k);
                        any = true;
                    }
                }
            }
            if (!any) {
                continue;
            }
            out.push_back('#');
            out.push_back(static_cast<char>('0' + colour));
            // Runs of one sixel; a blank run at the end is left off.
            std::size_t end = bits.size();
            while (end > 0 && bits[end - 1] == 0) {
                --end;
            }
            for (std::size_t x = 0; x < end;) {
                std::size_t run = 1;
                while (x + run < end && bits[x + run] == bits[x]) {
                    ++run;
                }
                append_run(out, static_cast<char>('?' + bits[x]), static_cast<int>(run));
                x += run;
            }
            out.push_back('$');
        }
    }
    out.append("\x1b\\");
}

}  // namespace linetrail::terminal
