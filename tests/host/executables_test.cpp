// The executables as a user runs them, against the same program run in this process.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "child_process.h"
#include "demo_run.h"
#include "graphics/framebuffer.h"
#include "png_image.h"
#include "scratch_folder.h"
#include "text.h"

namespace linetrail::testing {
namespace {

namespace fs = std::filesystem;

const std::string LINETRAIL = LINETRAIL_EXE;
const std::string HOST = LINETRAIL_HOST_EXE;

class ExecutablesTest : public ::testing::Test {
  protected:
    // Runs the host with `arguments`.
    static Outcome host(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), HOST);
        return run(Command(std::move(arguments)));
    }

    ScratchFolder scratch;
};

TEST_F(ExecutablesTest, LinetrailIgnoresArgumentsAndEnvironmentAndPrintsNothing) {
    Command plain({LINETRAIL});
    Command arguments({LINETRAIL, "--help", "--seed", "3", "-x", "", "junk"});
    Command variables({LINETRAIL});
    variables.set_environment = {"TERM=dumb", "LINETRAIL=1"};
    Command no_environment({LINETRAIL});
    no_environment.environment = std::vector<std::string>{};
    for (const Command& command : {plain, arguments, variables, no_environment}) {
        const Outcome outcome = run(command);
        const std::string label = command.arguments.size() > 1 ? "with arguments" : "plain";
        EXPECT_EQ(outcome.status, 0) << label;
        EXPECT_EQ(outcome.out, "") << label;
        EXPECT_EQ(outcome.err, "") << label;
    }
}

TEST_F(ExecutablesTest, TraceListsEveryCallInOrderInDecimal) {
    const std::uint64_t clock = 1766368800;
    const fs::path trace = scratch / "trace.txt";
    ASSERT_EQ(host({"--clock", std::to_string(clock), "--trace", trace}).status, 0);
    const std::string text = read_file(trace);

    std::istringstream lines(text);
    const std::regex move_to(R"(move_to (\d+) (\d+) [01])");
    const std::regex line_to(R"(line_to (\d+) (\d+))");
    std::string line;
    std::size_t count = 0;
    while (std::getline(lines, line)) {
        const std::regex& expected = count % 2 == 0 ? move_to : line_to;
        ASSERT_TRUE(std::regex_match(line, expected)) << "line " << count + 1 << ": " << line;
        ++count;
    }
    EXPECT_EQ(count, 8970U);
    EXPECT_EQ(text, run_demo(clock).trace);

    // Standard output gets the same text, and --seed N is --clock N.
    const Outcome to_stdout = host({"--seed", std::to_string(clock % 37), "--trace", "-"});
    EXPECT_EQ(to_stdout.status, 0);
    EXPECT_EQ(to_stdout.out, text);
}

TEST_F(ExecutablesTest, SnapshotIsTheFinalScreenWhiteOnBlack) {
    const std::uint64_t clock = 29;
    const fs::path snapshot = scratch / "final.png";
    ASSERT_EQ(host({"--seed", std::to_string(clock), "--snapshot", snapshot}).status, 0);
    const GreyImage png = read_png(snapshot);
    ASSERT_EQ(png.width, 720);
    ASSERT_EQ(png.height, 348);

    const graphics::Framebuffer expected = run_demo(clock).screen;
    ASSERT_GT(expected.lit_count(), 0U);
    int wrong = 0;
    for (int y = 0; y < 348; ++y) {
        for (int x = 0; x < 720; ++x) {
            const std::uint8_t value = png.at(x, y);
            EXPECT_TRUE(value == 0 || value == 255) << "pixel (" << x << ", " << y << ")";
            if ((value == 255) != expected.lit(x, y) && wrong++ < 5) {
                ADD_FAILURE() << "pixel (" << x << ", " << y << ") is "
                              << (value == 255 ? "lit" : "dark") << " in the PNG";
            }
        }
    }
    EXPECT_EQ(wrong, 0);
}

TEST_F(ExecutablesTest, HostExitsBeforeRunningWhenAnOutputCannotBeWritten) {
    const fs::path missing = scratch / "no-such-folder" / "trace.txt";
    const fs::path existing = scratch / "keep.png";
    write_file(existing, "earlier");
    struct Case {
        std::vector<std::string> arguments;
        std::string named;
    };
    for (const Case& c : {Case{{"--trace", missing}, missing.string()},
                          Case{{"--snapshot", scratch.path()}, scratch.path().string()},
                          Case{{"--snapshot", "/dev/full"}, "/dev/full"},
                          Case{{"--snapshot", existing, "--trace", "/dev/full"}, "/dev/full"}}) {
        std::vector<std::string> arguments{"--seed", "1"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        const Outcome outcome = host(arguments);
        EXPECT_EQ(outcome.status, 1) << c.named;
        EXPECT_NE(outcome.err.find(c.named), std::string::npos) << outcome.err;
        EXPECT_EQ(occurrences(outcome.err, "\n"), 1U) << outcome.err;
    }
    EXPECT_EQ(read_file(existing), "earlier");
    EXPECT_FALSE(fs::exists(missing.parent_path()));
    // Nothing is left beside the targets either: no temporary files.
    EXPECT_EQ(scratch.names(), std::set<std::string>{"keep.png"});
}

}  // namespace
}  // namespace linetrail::testing
