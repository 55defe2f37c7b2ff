#include <gtest/gtest.h>
#include <png.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "animation/demo_entry.h"
#include "graphics/framebuffer.h"
#include "graphics/graphics_service.h"
#include "machine/machine.h"

namespace linetrail::host {
namespace {

namespace fs = std::filesystem;

struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A scratch folder of the test's own, removed afterwards.
class ExecutablesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "linetrail-test-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        scratch = pattern;
    }
    void TearDown() override { fs::remove_all(scratch); }

    // Runs a shell command line with standard output and error captured.
    Outcome run(const std::string& command) const {
        const fs::path out = scratch / "stdout";
        const fs::path err = scratch / "stderr";
        const std::string line = command + " >'" + out.string() + "' 2>'" + err.string() + "'";
        const int raw = std::system(line.c_str());
        return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, read_file(out), read_file(err)};
    }

    fs::path scratch;
};

const std::string LINETRAIL = LINETRAIL_EXE;
const std::string HOST = LINETRAIL_HOST_EXE;

// The same program on the same clock, run in this process: what the executables
// must agree with.
class CallLog final : public graphics::ServiceObserver {
  public:
    void call_served(const graphics::ServedCall& call, const graphics::Framebuffer&) override {
        std::ostringstream line;
        if (call.function == graphics::VideoFunction::MoveTo) {
            line << "move_to " << call.x << ' ' << call.y << ' ' << int{call.colour} << '\n';
        } else {
            line << "line_to " << call.x << ' ' << call.y << '\n';
        }
        trace += line.str();
    }
    std::string trace;
};

struct InProcessRun {
    std::string trace;
    graphics::Framebuffer screen;
};

InProcessRun run_in_process(std::uint64_t clock) {
    machine::Machine machine(clock);
    CallLog log;
    machine.graphics().attach(log);
    EXPECT_EQ(machine.run(animation::demo_entry, 0, nullptr), 0);
    return {log.trace, machine.graphics().screen()};
}

TEST_F(ExecutablesTest, LinetrailIgnoresArgumentsAndEnvironmentAndPrintsNothing) {
    for (const std::string& command :
         {LINETRAIL, LINETRAIL + " --help --seed 3 -x '' junk",
          "TERM=dumb LINETRAIL=1 " + LINETRAIL, "env -i " + LINETRAIL + " < /dev/null"}) {
        const Outcome outcome = run(command);
        EXPECT_EQ(outcome.status, 0) << command;
        EXPECT_EQ(outcome.out, "") << command;
        EXPECT_EQ(outcome.err, "") << command;
    }
}

TEST_F(ExecutablesTest, TraceListsEveryCallInOrderInDecimal) {
    const std::uint64_t clock = 1766368800;
    const fs::path trace = scratch / "trace.txt";
    ASSERT_EQ(run(HOST + " --clock " + std::to_string(clock) + " --trace '" + trace.string() + "'")
                  .status,
              0);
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
    EXPECT_EQ(text, run_in_process(clock).trace);

    // Standard output gets the same text, and --seed N is --clock N.
    const Outcome to_stdout = run(HOST + " --seed " + std::to_string(clock % 37) + " --trace -");
    EXPECT_EQ(to_stdout.status, 0);
    EXPECT_EQ(to_stdout.out, text);
}

struct DecodedPng {
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    std::vector<std::vector<std::uint8_t>> rows;  // one byte a pixel, 0 or 255
};

DecodedPng decode_png(const fs::path& path) {
    DecodedPng decoded;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, path.c_str()) == 0) {
        ADD_FAILURE() << "cannot read " << path << ": " << image.message;
        return decoded;
    }
    image.format = PNG_FORMAT_GRAY;
    std::vector<std::uint8_t> pixels(PNG_IMAGE_SIZE(image));
    EXPECT_NE(png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr), 0)
        << image.message;
    decoded.width = image.width;
    decoded.height = image.height;
    for (png_uint_32 y = 0; y < image.height; ++y) {
        const auto* row = pixels.data() + static_cast<std::size_t>(y) * image.width;
        decoded.rows.emplace_back(row, row + image.width);
    }
    return decoded;
}

TEST_F(ExecutablesTest, SnapshotIsTheFinalScreenWhiteOnBlack) {
    const std::uint64_t clock = 29;
    const fs::path snapshot = scratch / "final.png";
    ASSERT_EQ(
        run(HOST + " --seed " + std::to_string(clock) + " --snapshot '" + snapshot.string() + "'")
            .status,
        0);
    const DecodedPng png = decode_png(snapshot);
    ASSERT_EQ(png.width, 720U);
    ASSERT_EQ(png.height, 348U);

    const graphics::Framebuffer expected = run_in_process(clock).screen;
    ASSERT_GT(expected.lit_count(), 0U);
    int wrong = 0;
    for (int y = 0; y < 348; ++y) {
        for (int x = 0; x < 720; ++x) {
            const std::uint8_t value =
                png.rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)];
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
    std::ofstream(existing) << "earlier";
    struct Case {
        std::string arguments;
        std::string named;
    };
    for (const Case& c :
         {Case{"--trace '" + missing.string() + "'", missing.string()},
          Case{"--snapshot '" + scratch.string() + "'", scratch.string()},
          Case{"--snapshot /dev/full", "/dev/full"},
          Case{"--snapshot '" + existing.string() + "' --trace /dev/full", "/dev/full"}}) {
        const Outcome outcome = run(HOST + " --seed 1 " + c.arguments);
        EXPECT_EQ(outcome.status, 1) << c.arguments;
        EXPECT_NE(outcome.err.find(c.named), std::string::npos) << outcome.err;
        EXPECT_EQ(std::count(outcome.err.begin(), outcome.err.end(), '\n'), 1) << outcome.err;
    }
    EXPECT_EQ(read_file(existing), "earlier");
    EXPECT_FALSE(fs::exists(missing.parent_path()));
    // Nothing is left beside the targets either: no temporary files.
    std::vector<fs::path> left;
    for (const auto& entry : fs::directory_iterator(scratch)) {
        left.push_back(entry.path().filename());
    }
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<fs::path>{"keep.png", "stderr", "stdout"}));
}

}  // namespace
}  // namespace linetrail::host
