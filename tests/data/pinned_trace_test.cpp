// The traces of whole runs against traces pinned in trace_CLOCK.txt.gz, whose digests
// (trace_digests.txt) were checked once against the animation's rules by a model
// independent of this code: the trace linetrail-host writes with --trace, and the
// same run in this process. A trace that differs is reported by its first differing
// line.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "child_process.h"
#include "demo_run.h"
#include "web/fnv1a.h"

namespace linetrail {
namespace {

struct Pinned {
    std::uint64_t clock = 0;
    std::string digest;
    std::size_t lines = 0;
};

std::vector<Pinned> read_pinned(const std::string& path) {
    std::ifstream in(path);
    std::vector<Pinned> pinned;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line.front() == '#') {
            continue;
        }
        std::istringstream fields(line);
        Pinned entry;
        fields >> entry.clock >> entry.digest >> entry.lines;
        EXPECT_TRUE(fields && entry.digest.size() == 16) << "unreadable line: " << line;
        pinned.push_back(entry);
    }
    return pinned;
}

std::string hex(std::uint64_t value) {
    std::ostringstream text;
    text << std::hex;
    text.width(16);
    text.fill('0');
    text << value;
    return text.str();
}

// The pinned trace of a clock's run, uncompressed; empty when there is none.
std::string pinned_trace(std::uint64_t clock) {
    const std::string path =
        std::string(LINETRAIL_PINNED_TRACES) + "/trace_" + std::to_string(clock) + ".txt.gz";
    gzFile file = gzopen(path.c_str(), "rb");
    if (file == nullptr) {
        return {};
    }
    std::string text;
    std::vector<char> buffer(65536);
    for (int got = 0;
         (got = gzread(file, buffer.data(), static_cast<unsigned>(buffer.size()))) > 0;) {
        text.append(buffer.data(), static_cast<std::size_t>(got));
    }
    gzclose(file);
    return text;
}

// Passes when `trace` is the pinned trace; otherwise names the first line where they
// differ, with both versions of it.
::testing::AssertionResult matches(const std::string& trace, const std::string& pinned,
                                   std::uint64_t clock) {
    if (trace == pinned) {
        return ::testing::AssertionSuccess();
    }
    std::istringstream got(trace);
    std::istringstream want(pinned);
    std::string got_line;
    std::string want_line;
    for (std::size_t line = 1;; ++line) {
        const bool has_got = static_cast<bool>(std::getline(got, got_line));
        const bool has_want = static_cast<bool>(std::getline(want, want_line));
        if (!has_got || !has_want || got_line != want_line) {
            return ::testing::AssertionFailure()
                   << "clock " << clock << ", line " << line << ": "
                   << (has_got ? "'" + got_line + "'" : "the trace has ended") << ", pinned "
                   << (has_want ? "'" + want_line + "'" : "the end of the trace");
        }
    }
}

class PinnedTrace : public ::testing::Test {
  protected:
    void SetUp() override {
        pinned_ = read_pinned(LINETRAIL_TRACE_DIGESTS);
        ASSERT_FALSE(pinned_.empty()) << "no pinned traces in " << LINETRAIL_TRACE_DIGESTS;
    }
    [[nodiscard]] const std::vector<Pinned>& pinned() const { return pinned_; }

  private:
    std::vector<Pinned> pinned_;
};

TEST_F(PinnedTrace, ThePinnedTracesAreTheOnesTheDigestsName) {
    for (const Pinned& entry : pinned()) {
        const std::string trace = pinned_trace(entry.clock);
        ASSERT_FALSE(trace.empty()) << "no pinned trace for clock " << entry.clock;
        EXPECT_EQ(hex(web::fnv1a_64(trace)), entry.digest) << "clock " << entry.clock;
        EXPECT_EQ(static_cast<std::size_t>(std::count(trace.begin(), trace.end(), '\n')),
                  entry.lines)
            << "clock " << entry.clock;
    }
}

TEST(PinnedTraceReport, NamesTheFirstDifferingLine) {
    const std::string pinned = "move_to 1 2 1\nline_to 3 4\nline_to 5 6\n";
    EXPECT_TRUE(matches(pinned, pinned, 9));
    EXPECT_EQ(
        std::string(matches("move_to 1 2 1\nline_to 3 5\nline_to 5 6\n", pinned, 9).message()),
        "clock 9, line 2: 'line_to 3 5', pinned 'line_to 3 4'");
    EXPECT_EQ(std::string(matches("move_to 1 2 1\n", pinned, 9).message()),
              "clock 9, line 2: the trace has ended, pinned 'line_to 3 4'");
    EXPECT_EQ(std::string(matches(pinned + "line_to 7 8\n", pinned, 9).message()),
              "clock 9, line 4: 'line_to 7 8', pinned the end of the trace");
}

TEST_F(PinnedTrace, TheHostWritesThePinnedTraces) {
    for (const Pinned& entry : pinned()) {
        const testing::Outcome outcome = testing::run(
            testing::Command({LINETRAIL_HOST_EXE, "--clock", std::to_string(entry.clock),
                              "--display", "none", "--trace", "-"}));
        ASSERT_EQ(outcome.status, 0) << testing::describe(outcome);
        EXPECT_TRUE(matches(outcome.out, pinned_trace(entry.clock), entry.clock));
    }
}

TEST_F(PinnedTrace, RunsInThisProcessGiveThePinnedTraces) {
    for (const Pinned& entry : pinned()) {
        const testing::DemoRun run = testing::run_demo(entry.clock);
        EXPECT_EQ(run.status, 0);
        EXPECT_TRUE(matches(run.trace, pinned_trace(entry.clock), entry.clock));
    }
}

}  // namespace
}  // namespace linetrail
