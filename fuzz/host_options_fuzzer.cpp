// Feeds linetrail-host's command-line parsing arbitrary argument vectors (the input
// split at NUL bytes) and checks what every outcome guarantees: a run's options are
// within their ranges; anything else is --help/--version text with status 0, or one
// message line naming the program with status 2. Parsing writes no files.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "host/host_options.h"

namespace {

using linetrail::host::HostOptions;
using linetrail::host::ParseOutcome;

constexpr std::size_t MAX_ARGUMENTS = 64;

[[noreturn]] void fail(const char* what, const ParseOutcome& outcome) {
    (void)std::fprintf(stderr, "host options fuzzer: %s (status %d, message \"%s\")\n", what,
                       outcome.exit_status, outcome.message.c_str());
    std::abort();
}

bool same(const HostOptions& a, const HostOptions& b) {
    return a.clock == b.clock && a.trace_path == b.trace_path &&
           a.snapshot_path == b.snapshot_path && a.steps_per_second == b.steps_per_second &&
           a.phosphor == b.phosphor;
}

void check(const ParseOutcome& outcome) {
    if (outcome.options) {
        const HostOptions& options = *outcome.options;
        if (outcome.exit_status != 0 || !outcome.message.empty()) {
            fail("a run came with a message or a status", outcome);
        }
        if (options.steps_per_second &&
            (*options.steps_per_second == 0 ||
             *options.steps_per_second > linetrail::host::MAX_STEPS_PER_SECOND)) {
            fail("steps a second out of range", outcome);
        }
        if ((options.trace_path && options.trace_path->empty()) ||
            (options.snapshot_path && options.snapshot_path->empty())) {
            fail("an empty output file name was accepted", outcome);
        }
        return;
    }
    const std::string_view message = outcome.message;
    if (message.empty() || message.back() != '\n') {
        fail("no message, or one not ending in a newline", outcome);
    }
    if (outcome.exit_status == linetrail::host::EXIT_USAGE) {
        if (message.find('\n') != message.size() - 1) {
            fail("a usage error takes more than one line", outcome);
        }
        if (!message.starts_with("linetrail-host: ")) {
            fail("a usage error does not name the program", outcome);
        }
    } else if (outcome.exit_status != 0) {
        fail("an unexpected exit status", outcome);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    std::vector<std::string> arguments{"linetrail-host"};
    std::string current;
    for (std::size_t i = 0; i < size && arguments.size() < MAX_ARGUMENTS; ++i) {
        if (bytes[i] == 0) {
            arguments.push_back(current);
            current.clear();
        } else {
            current.push_back(static_cast<char>(bytes[i]));
        }
    }
    if (!current.empty() && arguments.size() < MAX_ARGUMENTS) {
        arguments.push_back(current);
    }
    std::vector<const char*> argv;
    argv.reserve(arguments.size() + 1);
    for (const std::string& argument : arguments) {
        argv.push_back(argument.c_str());
    }
    argv.push_back(nullptr);
    const int argc = static_cast<int>(arguments.size());

    const ParseOutcome first = linetrail::host::parse_host_options(argc, argv.data());
    check(first);
    // Parsing keeps no state between calls: the same command line gives the same outcome.
    const ParseOutcome again = linetrail::host::parse_host_options(argc, argv.data());
    if (again.exit_status != first.exit_status || again.message != first.message ||
        again.options.has_value() != first.options.has_value() ||
        (first.options && !same(*first.options, *again.options))) {
        fail("a second parse of the same command line differs", first);
    }
    return 0;
}
