// linetrail-host --record as a person runs it: the file it leaves, and what it does when
// the file cannot be written.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "child_process.h"
#include "gif_player.h"
#include "graphics/framebuffer.h"
#include "monitor/phosphor.h"
#include "png_image.h"
#include "scratch_folder.h"
#include "text.h"

namespace linetrail::recording {
namespace {

namespace fs = std::filesystem;
using linetrail::testing::Command;
using linetrail::testing::Outcome;
using linetrail::testing::read_file;
using linetrail::testing::read_png_screen;
using linetrail::testing::ScratchFolder;
using linetrail::testing::shell_quoted;
using linetrail::testing::Stream;
using linetrail::testing::write_file;

std::vector<std::byte> read_bytes(const fs::path& path) {
    const std::string text = read_file(path);
    const auto* first = reinterpret_cast<const std::byte*>(text.data());
    // The pointers do not convert to std::byte, so the braces select the iterator-range
    // constructor and copy the whole text. GifPlayer only borrows its input, so callers keep the
    // result in a variable for as long as the player lives.
    return {first, first + text.size()};
}

// Runs the program as a child process in a scratch folder. googletest builds a new fixture for
// each test, so files and captured messages do not carry over between tests.
class HostRecording : public ::testing::Test {
  protected:
    // Runs linetrail-host with `arguments` in the scratch folder, capturing its
    // standard error, with files limited to `file_size_limit` bytes when given;
    // returns its exit status.
    int run_host(std::vector<std::string> arguments,
                 std::optional<rlim_t> file_size_limit = std::nullopt) {
        // The program itself must be the first argument. The list is taken by value, so inserting
        // here leaves a test parameter's own list unchanged.
        arguments.insert(arguments.begin(), LINETRAIL_HOST_EXE);
        Command command(std::move(arguments));
        // Makes relative names such as "run.gif" land in the folder that files() lists.
        command.working_directory = scratch_.path();
        command.stdout_stream = Stream::null();
        command.file_size_limit = file_size_limit;
        const Outcome outcome = linetrail::testing::run(command);
        // Replaced by each run, so after two runs it holds the messages of the second.
        stderr_ = outcome.err;
        return outcome.status;
    }

    [[nodiscard]] std::vector<std::string> files() const {
        // The set sorts the names, so expected lists must be in alphabetical order, "final.png"
        // before "run.gif".
        const std::set<std::string> names = scratch_.names();
        return {names.begin(), names.end()};
    }

    ScratchFolder scratch_;
    std::string stderr_;
};

TEST_F(HostRecording, EndsOnTheSnapshotInThePhosphorColour) {
    ASSERT_EQ(run_host({"--clock", "1234", "--speed", "max", "--phosphor", "green", "--record",
                        "run.gif", "--snapshot", "final.png"}),
              0)
        << stderr_;
    EXPECT_EQ(stderr_, "") << "nothing on a non-terminal standard error";
    EXPECT_EQ(files(), (std::vector<std::string>{"final.png", "run.gif"}));

    const monitor::Rgb green = monitor::lit_colour(monitor::Phosphor::Green);
    const auto gif = read_bytes(scratch_ / "run.gif");
    GifPlayer player(gif, green);
    std::size_t frames = 0;
    while (const auto frame = player.next_frame()) {
        // Unpaced runs are recorded at the default 50 steps a second.
        if (frames + 1 < 2250) {
            ASSERT_EQ(frame->control.DelayTime, 2) << "frame " << frames;
        }
        ++frames;
    }
    EXPECT_EQ(frames, 2250U);
    EXPECT_EQ(first_difference(player, read_png_screen(scratch_ / "final.png")), "")
        << "the last frame is not the snapshot";
}

// Played once by default, so it ends on the final screen; --loop repeats it forever
// (the NETSCAPE2.0 extension, a loop count of 0), changes no frame, and holds the
// final screen 10 s, the screensaver's pause, before it starts again.
TEST_F(HostRecording, LoopMakesTheSameFramesPlayForever) {
    ASSERT_EQ(run_host({"--clock", "5", "--speed", "1000", "--record", "once.gif"}), 0) << stderr_;
    ASSERT_EQ(run_host({"--clock", "5", "--speed", "1000", "--record", "forever.gif", "--loop"}), 0)
        << stderr_;
    const auto once = read_bytes(scratch_ / "once.gif");
    const auto forever = read_bytes(scratch_ / "forever.gif");
    const monitor::Rgb white = monitor::lit_colour(monitor::Phosphor::White);
    GifPlayer once_player(once, white);
    GifPlayer forever_player(forever, white);
    while (const auto frame = once_player.next_frame()) {
        const auto looped = forever_player.next_frame();
        ASSERT_TRUE(looped.has_value());
        EXPECT_EQ(looped->rect, frame->rect);
        EXPECT_EQ(looped->control.DelayTime, frame->control.DelayTime);
        ASSERT_EQ(first_difference(forever_player, once_player.lit_pixels()), "");
    }
    const auto held = forever_player.next_frame();
    ASSERT_TRUE(held.has_value()) << "the looping recording does not hold its final screen";
    EXPECT_EQ(held->rect, (graphics::Rect{0, 0, 1, 1}));
    EXPECT_EQ(held->control.DelayTime, 1000);
    EXPECT_EQ(first_difference(forever_player, once_player.lit_pixels()), "");
    EXPECT_FALSE(forever_player.next_frame().has_value());
    EXPECT_EQ(once_player.loop_count(), std::nullopt);
    EXPECT_EQ(forever_player.loop_count(), 0);
    // The extension is 19 bytes: its introducer and label, the 11-byte application
    // name block and the 3-byte loop count block, each with its length, and the end;
    // the held frame a few dozen more.
    EXPECT_GT(forever.size(), once.size() + 19);
    EXPECT_LT(forever.size(), once.size() + 19 + 40);
}

// --pause sets the hold of a looping recording, as it sets the screensaver's pause.
TEST_F(HostRecording, PauseSetsHowLongALoopingRecordingHoldsItsFinalScreen) {
    ASSERT_EQ(run_host({"--clock", "5", "--speed", "1000", "--record", "held.gif", "--loop",
                        "--pause", "2.5"}),
              0)
        << stderr_;
    const auto gif = read_bytes(scratch_ / "held.gif");  // the player reads it as it plays
    GifPlayer player(gif, monitor::lit_colour(monitor::Phosphor::White));
    std::vector<int> delays;
    while (const auto frame = player.next_frame()) {
        delays.push_back(frame->control.DelayTime);
    }
    ASSERT_GT(delays.size(), 1U);
    EXPECT_EQ(delays.back(), 250) << "held 2.5 s after the run's last frame";
    EXPECT_EQ(player.loop_count(), 0);
}

TEST_F(HostRecording, AFailedWriteKeepsTheOldFileAndSaysWhy) {
    // Puts a file in the way, so the test can tell an untouched target from one that was truncated
    // or removed.
    write_file(scratch_ / "run.gif", "an older recording");
    // A file size limit well under the recording's size makes the write fail.
    EXPECT_EQ(run_host({"--clock", "1", "--record", "run.gif"}, 32768), 1);
    EXPECT_EQ(read_file(scratch_ / "run.gif"), "an older recording");
    EXPECT_EQ(files(), (std::vector<std::string>{"run.gif"})) << "a temporary file was left";
    EXPECT_TRUE(stderr_.starts_with("linetrail-host: cannot write recording 'run.gif': "))
        << stderr_;
    // Exactly one newline means that the reason is reported once, on a single line.
    EXPECT_EQ(std::count(stderr_.begin(), stderr_.end(), '\n'), 1) << stderr_;
}

// A command line that must fail, with the exit status and the beginning of the message expected
// from it. Only the beginning is compared, so the wording after it is free.
struct BadTarget {
    std::vector<std::string> arguments;
    int exit_status = 0;
    const char* message_start = "";
};

std::ostream& operator<<(std::ostream& out, const BadTarget& target) {
    for (const std::string& argument : target.arguments) {
        // Compares addresses rather than text, so a later argument equal to the first still gets
        // its separating space. An empty list never reaches front().
        out << (&argument == &target.arguments.front() ? "" : " ") << shell_quoted(argument);
    }
    return out;
}

// The fixture already derives from Test, so the parameter comes from WithParamInterface;
// TestWithParam would bring in a second Test base.
class HostRecordingTargets : public HostRecording,
                             public ::testing::WithParamInterface<BadTarget> {};

TEST_P(HostRecordingTargets, FailsWithOneLineAndNoFile) {
    const BadTarget& target = GetParam();
    EXPECT_EQ(run_host(target.arguments), target.exit_status);
    EXPECT_TRUE(stderr_.starts_with(target.message_start)) << stderr_;
    EXPECT_EQ(std::count(stderr_.begin(), stderr_.end(), '\n'), 1) << stderr_;
    // Rules out a partial recording as well as a leftover temporary file in the scratch folder.
    EXPECT_TRUE(files().empty());
}

// The first two targets are valid arguments whose writing fails, giving status 1: /dev/full
// reports a full device on every write, and the folder "missing" is not created by the test. The
// others are rejected as arguments, giving status 2: an empty name, no name at all, and --loop
// without --record.
INSTANTIATE_TEST_SUITE_P(
    Targets, HostRecordingTargets,
    ::testing::Values(
        BadTarget{
            {"--record", "/dev/full"}, 1, "linetrail-host: cannot write recording '/dev/full': "},
        BadTarget{{"--record", "missing/run.gif"},
                  1,
                  "linetrail-host: cannot write recording 'missing/run.gif': "},
        BadTarget{{"--record", ""}, 2, "linetrail-host: --record: the file name is empty"},
        BadTarget{{"--record"}, 2, "linetrail-host: --record"},
        BadTarget{{"--loop", "--clock", "3"}, 2, "linetrail-host: --loop"}));

}  // namespace
}  // namespace linetrail::recording
