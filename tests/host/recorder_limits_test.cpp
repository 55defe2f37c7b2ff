// The recorder under resource limits: no thread to spare, little address space.
#include <gtest/gtest.h>

#include <string>

#include "child_process.h"
#include "output_targets.h"
#include "scratch_folder.h"
#include "text.h"

namespace linetrail::testing {
namespace {

// With no thread to spare the recording is made all the same, byte for byte.
TEST(RecorderLimits, NoThreadsToSpareGiveTheSameRecording) {
    if (!running_as_root()) {
        GTEST_SKIP() << "a process limit of 1 needs a user with no other process (nobody, "
                        "as root)";
    }
    // Frames enough for most workers to have a share, few enough to encode on one
    // thread quickly under a sanitizer on a busy machine.
    const std::string speed = "20000";
    const ScratchFolder scratch;
    prepare_folders(scratch);
    Command command(as_unprivileged({"bash", "-c", "ulimit -u 1 && exec \"$@\"", "bash", HOST,
                                     "--seed", SEED, "--speed", speed, "--record", "open/r"}));
    command.working_directory = scratch.path();
#if defined(__SANITIZE_ADDRESS__)
    // The leak check at exit needs a thread of its own, which the limit forbids.
    command.set_environment = {"ASAN_OPTIONS=detect_leaks=0"};
#endif
    const Outcome outcome = run(command);
    EXPECT_EQ(outcome.status, 0) << describe(outcome);
    const std::string recording = read_file(scratch / "open/r");
    EXPECT_GT(recording.size(), 1000U);
    EXPECT_TRUE(recording == unlimited_recording(speed))
        << "the recording differs from one made with threads";
}

// Under an address-space limit a run either succeeds with every file exact, or fails
// with one line about memory, leaving every file as it was: never an abort. The
// recording is the default speed's, as a user makes it.
TEST(RecorderLimits, LittleMemoryIsOneLineAndNothingCommitted) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the address and thread sanitizers need more address space than any "
                    "limit tried";
#else
    const std::string gif = unlimited_recording("50");
    int short_of_memory = 0;
    for (const int megabytes : {24, 40, 64, 128, 512}) {
        const ScratchFolder scratch;
        make_file(scratch / "t", 0600);
        make_file(scratch / "r", 0600);
        Command command({"sh", "-c",
                         "ulimit -v " + std::to_string(megabytes * 1024) + " && exec \"$@\"", "sh",
                         HOST, "--seed", SEED, "--speed", "50", "--trace", "t", "--record", "r"});
        command.working_directory = scratch.path();
        const Outcome outcome = run(command);
        const std::string label = std::to_string(megabytes) + " MB";
        if (outcome.status == 0) {
            EXPECT_EQ(state_of(scratch / "t"), file_state(0600, "trace")) << label;
            EXPECT_TRUE(read_file(scratch / "r") == gif) << label << ": the recording differs";
        } else {
            ++short_of_memory;
            EXPECT_EQ(outcome.status, 1) << label << ": " << describe(outcome);
            ASSERT_EQ(lines_of(outcome.err).size(), 1U) << label << ": " << outcome.err;
            EXPECT_NE(outcome.err.find("out of memory"), std::string::npos) << outcome.err;
            EXPECT_EQ(state_of(scratch / "t"), file_state(0600, "old")) << label;
            EXPECT_EQ(state_of(scratch / "r"), file_state(0600, "old")) << label;
        }
        EXPECT_EQ(scratch.names().size(), 2U) << label << ": a temporary file was left";
    }
    EXPECT_GT(short_of_memory, 0) << "no limit tried was tight enough to matter";
#endif
}

}  // namespace
}  // namespace linetrail::testing
