// The traces of whole runs against digests pinned in trace_digests.txt, which were
// checked once against the animation's rules by a model independent of this code:
// the trace linetrail-host writes with --trace, and the same run in this process.
#include <gtest/gtest.h>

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

// Passes when the trace has the pinned digest and line count.
::testing::AssertionResult matches(const std::string& trace, const Pinned& pinned) {
    const std::string digest = hex(web::fnv1a_64(trace));
    const auto lines = static_cast<std::size_t>(std::count(trace.begin(), trace.end(), '\n'));
    if (digest == pinned.digest && lines == pinned.lines) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure()
           << "clock " << pinned.clock << ": digest " << digest << " in " << lines
           << " lines, pinned " << pinned.digest << " in " << pinned.lines;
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

TEST_F(PinnedTrace, TheHostWritesThePinnedTraces) {
    for (const Pinned& entry : pinned()) {
        const testing::Outcome outcome = testing::run(
            testing::Command({LINETRAIL_HOST_EXE, "--clock", std::to_string(entry.clock),
                              "--display", "none", "--trace", "-"}));
        ASSERT_EQ(outcome.status, 0) << testing::describe(outcome);
        EXPECT_TRUE(matches(outcome.out, entry));
    }
}

TEST_F(PinnedTrace, RunsInThisProcessGiveThePinnedTraces) {
    for (const Pinned& entry : pinned()) {
        const testing::DemoRun run = testing::run_demo(entry.clock);
        EXPECT_EQ(run.status, 0);
        EXPECT_TRUE(matches(run.trace, entry));
    }
}

}  // namespace
}  // namespace linetrail
