#include "host/usage_error.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <vector>

#include "posix/message_text.h"

namespace linetrail::host {
namespace {

std::string lower(std::string_view text) {
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return result;
}

// Edits between two words, a swap of neighbours counting as one (optimal string
// alignment distance).
std::size_t edit_distance(std::string_view a, std::string_view b) {
    std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
    for (std::size_t i = 0; i <= a.size(); ++i) {
        d[i][0] = i;
    }
    for (std::size_t j = 0; j <= b.size(); ++j) {
        d[0][j] = j;
    }
    for (std::size_t i = 1; i <= a.size(); ++i) {
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
            }
        }
    }
    return d[a.size()][b.size()];
}

// What a name is without its leading dashes: "--sped" and "-sped" both mean "sped".
std::string_view bare(std::string_view name) {
    const std::size_t first = name.find_first_not_of('-');
    return first == std::string_view::npos ? std::string_view{} : name.substr(first);
}

}  // namespace

std::string_view program_name() {
    // glibc's name of the process: the last part of the argv[0] it was started with.
    return std::string_view(program_invocation_short_name) == SAVER_PROGRAM ? SAVER_PROGRAM
                                                                            : HOST_PROGRAM;
}

std::string usage_line(std::string_view subject, std::string_view problem) {
    std::string line(program_name());
    line.append(": ")
        .append(posix::one_line(subject))
        .append(": ")
        .append(posix::one_line(problem));
    line.append(" (try --help)\n");
    return line;
}

std::vector<std::string> nearest_names(std::string_view given,
                                       std::span<const std::string> candidates) {
    const std::string word = lower(bare(given));
    if (word.empty()) {
        return {};
    }
    // Two edits are a fair guess for a long word, one for a short one: "--sed" may be
    // --seed, but "-s" is not -h, nor "--x" --aspect.
    const std::size_t allowed = word.size() >= 5 ? 2 : word.size() >= 3 ? 1 : 0;
    std::vector<std::string> best;
    std::size_t best_distance = allowed + 1;
    std::size_t best_shared = 0;
    for (const std::string& candidate : candidates) {
        const std::string name = lower(bare(candidate));
        const std::size_t distance = edit_distance(word, name);
        if (distance > allowed) {
            continue;
        }
        const auto shared = static_cast<std::size_t>(
            std::mismatch(word.begin(), word.end(), name.begin(), name.end()).first - word.begin());
        if (distance < best_distance || (distance == best_distance && shared > best_shared)) {
            best = {candidate};
            best_distance = distance;
            best_shared = shared;
        } else if (distance == best_distance && shared == best_shared) {
            best.push_back(candidate);
        }
    }
    if (!best.empty()) {
        return best;
    }
    // Otherwise an abbreviation that fits only one name: "--snap" for --snapshot.
    std::vector<std::string> abbreviated;
    for (const std::string& candidate : candidates) {
        if (word.size() >= 2 && lower(bare(candidate)).starts_with(word)) {
            abbreviated.push_back(candidate);
        }
    }
    if (abbreviated.size() != 1) {
        abbreviated.clear();
    }
    return abbreviated;
}

std::string either_of(std::span<const std::string> choices) {
    std::string text;
    for (std::size_t i = 0; i < choices.size(); ++i) {
        if (i > 0) {
            text.append(i + 1 == choices.size() ? " or " : ", ");
        }
        text.append(choices[i]);
    }
    return text;
}

}  // namespace linetrail::host
