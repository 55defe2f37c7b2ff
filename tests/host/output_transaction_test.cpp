// All outputs of a run are one transaction: a failed output, a full file system or a
// signal at any moment leaves every target as it was, or every file of the finished run;
// a target no rename can replace is written in place within the same transaction.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "child_process.h"
#include "output_targets.h"
#include "scratch_folder.h"
#include "text.h"

namespace linetrail::testing {
namespace {

using namespace std::chrono_literals;

TEST(OutputTransaction, AFailedOutputLeavesEveryTargetAsItWas) {
    const ScratchFolder scratch;
    make_file(scratch / "t", 0600);
    make_file(scratch / "r", 0644);
    Command command({HOST, "--seed", SEED, "--speed", SPEED, "--trace", "t", "--record", "r",
                     "--snapshot", "/dev/full"});
    command.working_directory = scratch.path();
    const Outcome outcome = run(command);
    EXPECT_EQ(outcome.status, 1) << describe(outcome);
    EXPECT_EQ(outcome.err,
              "linetrail-host: cannot write snapshot '/dev/full': No space left on device\n");
    EXPECT_EQ(state_of(scratch / "t"), file_state(0600, "old"));
    EXPECT_EQ(state_of(scratch / "r"), file_state(0644, "old"));
    EXPECT_EQ(scratch.names(), (std::set<std::string>{"t", "r"}));
}

// On a file system too small for the recording, the trace and snapshot that did fit
// are not put in place either.
TEST(OutputTransaction, AFullFileSystemLeavesEveryTargetAsItWas) {
    if (const std::string reason = namespace_unavailable(); !reason.empty()) {
        GTEST_SKIP() << reason;
    }
    // A recording of many frames, and room for all but it.
    const std::string speed = "1000";
    const std::size_t room =
        reference("--trace").size() + reference("--snapshot").size() + std::size_t{64} * 1024;
    ASSERT_LT(room, unlimited_recording(speed).size() + reference("--trace").size())
        << "the recording would fit";
    const ScratchFolder scratch;
    const std::string setup = "mount -t tmpfs -o size=" + std::to_string(room) +
                              " none \"$1\" && for f in t s r; do printf '%s' '" + OLD +
                              "' > \"$1/$f\"; done";
    const Outcome outcome = run_in_namespace(scratch, setup,
                                             {HOST, "--seed", SEED, "--speed", speed, "--trace",
                                              "t", "--snapshot", "s", "--record", "r"});
    EXPECT_EQ(outcome.status, 1) << describe(outcome);
    EXPECT_EQ(outcome.err, "linetrail-host: cannot write recording 'r': No space left on device\n");
    for (const char* name : {"t", "s", "r"}) {
        EXPECT_EQ(state_of(scratch / "kept" / name), file_state(new_file_mode(), "old")) << name;
    }
    EXPECT_EQ(list_tree(scratch / "kept").size(), 3U) << "a temporary file was left";
}

// A target no rename can replace (a file bind-mounted over its name, as containers
// use) is written in place, as `>` writes it, inside the run's one transaction: when
// the run succeeds every output is new; when another output fails, or the bound file
// itself has no room for what it gets, every target, the bound file too, is as it was.
struct BoundCase {
    std::string name;
    // Shell run in the private mount namespace before the host ($0 the scratch folder,
    // $1 the folder the host runs in), leaving the file to mount over "r" at $0/bound.
    std::string setup;
    std::vector<std::string> arguments;
    int status;
    std::string err;
    std::string bound_after;  // the state of "r", the file mounted over it
    std::string trace_after;
    std::string snapshot_after;
};

void PrintTo(const BoundCase& test, std::ostream* out) {
    *out << test.name;
}

class BoundTarget : public ::testing::TestWithParam<BoundCase> {};

TEST_P(BoundTarget, IsWrittenInPlaceInsideTheTransaction) {
    if (const std::string reason = namespace_unavailable(); !reason.empty()) {
        GTEST_SKIP() << reason;
    }
    const BoundCase& test = GetParam();
    const ScratchFolder scratch;
    std::vector<std::string> arguments = {HOST, "--seed", SEED};
    arguments.insert(arguments.end(), test.arguments.begin(), test.arguments.end());
    const std::string setup = test.setup + " && printf '%s' '" + OLD +
                              "' > \"$0/bound\" && chmod 0640 \"$0/bound\" && for f in t s r; do "
                              "printf '%s' '" +
                              OLD +
                              "' > \"$1/$f\"; done && mount --bind "
                              "\"$0/bound\" \"$1/r\"";
    const Outcome outcome = run_in_namespace(scratch, setup, arguments);
    EXPECT_EQ(outcome.status, test.status) << describe(outcome);
    EXPECT_EQ(outcome.err, test.err);
    // Copied out of the namespace as it stood there, through the mount.
    EXPECT_EQ(state_of(scratch / "kept/r"), test.bound_after);
    EXPECT_EQ(state_of(scratch / "kept/t"), test.trace_after);
    EXPECT_EQ(state_of(scratch / "kept/s"), test.snapshot_after);
    EXPECT_EQ(list_tree(scratch / "kept").size(), 3U) << "a temporary file was left";
}

std::vector<BoundCase> bound_cases() {
    const std::string old = file_state(new_file_mode(), "old");
    const std::string bound_old = file_state(0640, "old");
    // A recording of many frames, and a file system for the bound file with room for
    // half of it.
    const std::string many_frames = "1000";
    const std::string room = std::to_string(unlimited_recording(many_frames).size() / 2);
    return {
        {"every_output_new",
         "true",
         {"--speed", SPEED, "--trace", "t", "--snapshot", "s", "--record", "r"},
         0,
         "",
         file_state(0640, "gif"),
         file_state(new_file_mode(), "trace"),
         file_state(new_file_mode(), "png")},
        {"another_output_fails",
         "true",
         {"--speed", SPEED, "--trace", "t", "--record", "r", "--snapshot", "/dev/full"},
         1,
         "linetrail-host: cannot write snapshot '/dev/full': No space left on device\n",
         bound_old,
         old,
         old},
        {"no_room_for_it",
         "mkdir \"$0/small\" && mount -t tmpfs -o size=" + room + " none \"$0/small\" && " +
             "ln -s small/bound \"$0/bound\"",
         {"--speed", many_frames, "--trace", "t", "--snapshot", "s", "--record", "r"},
         1,
         "linetrail-host: cannot write recording 'r': No space left on device\n",
         bound_old,
         old,
         old},
    };
}

INSTANTIATE_TEST_SUITE_P(Cases, BoundTarget, ::testing::ValuesIn(bound_cases()),
                         [](const auto& generated) { return generated.param.name; });

// Ended by a signal at any moment, a run leaves either every file of the finished run
// or every earlier file: never some of each, never a temporary file; on a file system
// that makes unnamed files (O_TMPFILE) and on one that makes none (false).
class SignalAtAnyMoment : public ::testing::TestWithParam<bool> {};

TEST_P(SignalAtAnyMoment, CommitsAllOrNothing) {
    const auto in_file_system = [](std::vector<std::string> arguments) {
        if (!GetParam()) {
            arguments.insert(arguments.begin(), WITHOUT_UNNAMED_FILES_EXE);
        }
        return Command(std::move(arguments));
    };
    // Signals spread over the whole of a run as long as an undisturbed one, and a
    // little beyond: the run itself, the encoding, the commit, and after it.
    const ScratchFolder timing;
    Command timed = in_file_system({HOST, "--seed", SEED, "--speed", SPEED, "--trace", "t",
                                    "--record", "r", "--snapshot", "s"});
    timed.working_directory = timing.path();
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(run(timed).status, 0);
    const auto duration = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - start);
    // Seeded, so a failing round can be repeated.
    std::mt19937 random(20261224);
    std::uniform_int_distribution<long> delay_ms(0, duration.count() * 6 / 5);
    int finished = 0;
    int ended = 0;
    for (int round = 0; round < 8; ++round) {
        const int signal_number = round % 2 == 0 ? SIGTERM : SIGINT;
        const ScratchFolder scratch;
        make_file(scratch / "t", 0600);
        make_file(scratch / "r", 0640);
        Command command = in_file_system({HOST, "--seed", SEED, "--speed", SPEED, "--trace", "t",
                                          "--record", "r", "--snapshot", "s"});
        command.working_directory = scratch.path();
        Child child(command);
        std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms(random)));
        child.send_signal(signal_number);
        const std::optional<Outcome> outcome = child.wait(60s);
        ASSERT_TRUE(outcome);
        const std::vector<std::string> states = {state_of(scratch / "t"), state_of(scratch / "r"),
                                                 state_of(scratch / "s")};
        const std::vector<std::string> all_new = {file_state(0600, "trace"),
                                                  file_state(0640, "gif"),
                                                  "file " + octal(new_file_mode()) + " = png"};
        const std::vector<std::string> all_old = {file_state(0600, "old"), file_state(0640, "old"),
                                                  "absent"};
        if (outcome->status == 0) {
            ++finished;
            EXPECT_EQ(states, all_new);
        } else {
            // Ended by the signal: before the commit, nothing changed; after it (the
            // signal held back until the renames were done), the run had finished.
            ++ended;
            EXPECT_EQ(outcome->status, 128 + signal_number) << describe(*outcome);
            EXPECT_TRUE(states == all_old || states == all_new)
                << "some files of the run and some earlier ones: " << states[0] << "; " << states[1]
                << "; " << states[2];
        }
        EXPECT_EQ(scratch.names().size(), states[2] == "absent" ? 2U : 3U)
            << "a temporary file was left";
    }
    RecordProperty("finished", finished);
    RecordProperty("ended", ended);
}

INSTANTIATE_TEST_SUITE_P(FileSystems, SignalAtAnyMoment, ::testing::Bool(),
                         [](const auto& generated) {
                             return generated.param ? std::string("unnamed_files")
                                                    : std::string("no_unnamed_files");
                         });

}  // namespace
}  // namespace linetrail::testing
