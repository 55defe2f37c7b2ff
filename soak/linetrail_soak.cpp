// linetrail-soak: every one of the 37 animations, back to back in one process, round
// after round, each run by host::run_host exactly as linetrail-host runs it with no
// display: the trace and the snapshot (and with --with-recording the GIF) written
// into scratch files through the host's own output transaction, and a fingerprint
// of the calls and the snapshot watching. Prints a table of the process's memory after each round
// and fails if a round's runs differ from the first round's or memory keeps growing
// after the first round.
#include <sys/resource.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "animation/constants.h"
#include "display/display_settings.h"
#include "host/host_options.h"
#include "host/host_run.h"
#include "monitor/phosphor.h"
#include "platform/process_exit.h"
#include "scratch_folder.h"

namespace {

using linetrail::graphics::Framebuffer;
using linetrail::graphics::ServedCall;

// Growth of the resident set after the first round that still counts as flat: the
// allocator may settle a little, but a leak of even a few bytes a run adds up to
// more over the rounds.
constexpr long FLAT_TOLERANCE_KIB = 256;

// AddressSanitizer's quarantine holds freed memory back, so under it the resident set
// grows without a leak: memory is reported but not judged.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool MEMORY_JUDGED = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool MEMORY_JUDGED = false;
#else
constexpr bool MEMORY_JUDGED = true;
#endif
#else
constexpr bool MEMORY_JUDGED = true;
#endif

// FNV-1a over every served call.
class Fingerprint final : public linetrail::graphics::ServiceObserver {
  public:
    void call_served(const ServedCall& call, const Framebuffer& /*screen*/) override {
        add(static_cast<std::uint64_t>(call.function));
        add(static_cast<std::uint16_t>(call.x));
        add(static_cast<std::uint16_t>(call.y));
        add(call.colour);
        ++calls_;
    }
    // The bytes of a file the run wrote, e.g. its snapshot of the final screen.
    void add_file(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        for (char byte = 0; in.get(byte);) {
            add(static_cast<unsigned char>(byte));
        }
    }
    [[nodiscard]] std::uint64_t value() const { return hash_; }
    [[nodiscard]] std::uint64_t calls() const { return calls_; }

  private:
    void add(std::uint64_t value) { hash_ = (hash_ ^ value) * 0x100000001b3ULL; }
    std::uint64_t hash_ = 0xcbf29ce484222325ULL;
    std::uint64_t calls_ = 0;
};

struct RunResult {
    std::uint64_t fingerprint = 0;
    std::uint64_t calls = 0;
    std::uintmax_t trace_bytes = 0;
    std::uintmax_t recording_bytes = 0;
};

enum class Recording : std::uint8_t { Off, On };

// One run as linetrail-host makes it, with no display: its outputs through the same
// transaction, the fingerprint watching beside the host's own observers.
RunResult run_animation(std::uint64_t seed, const std::filesystem::path& scratch,
                        Recording recording) {
    linetrail::host::HostOptions options;
    options.clock = seed;
    options.display = linetrail::display::DisplayKind::None;
    options.phosphor = linetrail::monitor::Phosphor::Green;
    options.trace_path = (scratch / "trace.txt").string();
    options.snapshot_path = (scratch / "snapshot.png").string();
    if (recording == Recording::On) {
        options.record_path = (scratch / "run.gif").string();
    }
    Fingerprint fingerprint;
    std::string name(linetrail::platform::PROGRAM_NAME);
    std::array<char*, 2> argv{name.data(), nullptr};
    const int status = linetrail::host::run_host(options, 1, argv.data(), {}, &fingerprint);
    if (status != 0) {
        throw std::runtime_error("seed " + std::to_string(seed) + " exited with status " +
                                 std::to_string(status));
    }
    fingerprint.add_file(scratch / "snapshot.png");
    std::error_code no_recording;
    const std::uintmax_t recording_bytes =
        std::filesystem::file_size(scratch / "run.gif", no_recording);
    return {fingerprint.value(), fingerprint.calls(),
            std::filesystem::file_size(scratch / "trace.txt"), no_recording ? 0 : recording_bytes};
}

long peak_rss_kib() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;  // NOLINT(cppcoreguidelines-pro-type-union-access): the C API
}

long current_rss_kib() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0;
    long resident = 0;
    statm >> pages >> resident;
    return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

int soak(int rounds, Recording recording) {
    const linetrail::testing::ScratchFolder scratch;
    std::vector<RunResult> first_round;
    long settled_rss = 0;
    long largest_growth = 0;
    bool same = true;
    std::printf("%5s %5s %10s %12s %14s %14s\n", "round", "runs", "calls", "trace bytes",
                "peak RSS KiB", "RSS KiB");
    for (int round = 1; round <= rounds; ++round) {
        std::uint64_t calls = 0;
        std::uintmax_t bytes = 0;
        for (std::uint64_t seed = 0; seed < linetrail::animation::SEED_MODULUS; ++seed) {
            const RunResult result = run_animation(seed, scratch.path(), recording);
            calls += result.calls;
            bytes += result.trace_bytes;
            if (round == 1) {
                first_round.push_back(result);
            } else if (result.fingerprint != first_round[seed].fingerprint ||
                       result.trace_bytes != first_round[seed].trace_bytes ||
                       result.recording_bytes != first_round[seed].recording_bytes) {
                (void)std::fprintf(stderr,
                                   "linetrail-soak: round %d, seed %llu differs from round 1\n",
                                   round, static_cast<unsigned long long>(seed));
                same = false;
            }
        }
        const long rss = current_rss_kib();
        if (round == 1) {
            settled_rss = rss;
        } else {
            largest_growth = std::max(largest_growth, rss - settled_rss);
        }
        std::printf("%5d %5d %10llu %12llu %14ld %14ld\n", round,
                    static_cast<int>(linetrail::animation::SEED_MODULUS),
                    static_cast<unsigned long long>(calls), static_cast<unsigned long long>(bytes),
                    peak_rss_kib(), rss);
        (void)std::fflush(stdout);
    }
    std::printf("peak RSS %ld KiB; growth after round 1: %ld KiB\n", peak_rss_kib(),
                largest_growth);
    if (!same) {
        return 1;
    }
    if (!MEMORY_JUDGED) {
        std::printf(
            "memory not judged: built with AddressSanitizer, whose quarantine holds "
            "freed memory\n");
    } else if (largest_growth > FLAT_TOLERANCE_KIB) {
        (void)std::fprintf(stderr,
                           "linetrail-soak: memory grew by %ld KiB after round 1 (flat is within "
                           "%ld KiB)\n",
                           largest_growth, FLAT_TOLERANCE_KIB);
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
    try {
        CLI::App app{"Runs all 37 animations back to back, round after round, watching memory.",
                     "linetrail-soak"};
        int rounds = 20;
        app.add_option("--rounds", rounds, "Rounds of all 37 animations (default: 20)")
            ->check(CLI::Range(1, 1'000'000));
        bool with_recording = false;
        app.add_flag("--with-recording", with_recording,
                     "Attach the GIF recorder too and write each run's recording");
        CLI11_PARSE(app, argc, argv);
        return soak(rounds, with_recording ? Recording::On : Recording::Off);
    } catch (const std::exception& error) {
        (void)std::fprintf(stderr, "linetrail-soak: %s\n", error.what());
        return 1;
    }
}
