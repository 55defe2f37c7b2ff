// linetrail-host's standard output as an output target: closed, a terminal, a pipe
// that ends early, a file the shell opened.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "child_process.h"
#include "output_targets.h"
#include "pseudo_terminal.h"
#include "scratch_folder.h"
#include "text.h"

namespace linetrail::testing {
namespace {

namespace fs = std::filesystem;

// Closed standard output: whichever output names it, and whichever file is opened
// first, "-" is an error and nothing meant for it lands in the other output's file.
TEST(StandardOutput, ClosedIsAnErrorBeforeTheRunAndLandsInNoOtherFile) {
    const std::string null_gone = namespace_unavailable();
    struct Case {
        std::vector<std::string> outputs;
        const char* failing;  // the role of the output on "-"
        const char* other;    // the other output's file
    };
    for (const bool hide_dev_null : {false, true}) {
        if (hide_dev_null && !null_gone.empty()) {
            continue;
        }
        for (const Case& test : std::vector<Case>{
                 {{"--trace", "-", "--snapshot", "f"}, "trace", "f"},
                 {{"--trace", "f", "--snapshot", "-"}, "snapshot", "f"},
             }) {
            const ScratchFolder scratch;
            std::vector<std::string> host = {HOST, "--seed", SEED, "--speed", SPEED};
            host.insert(host.end(), test.outputs.begin(), test.outputs.end());
            Outcome outcome;
            if (hide_dev_null) {
                // /dev hidden under an empty tmpfs: /dev/null cannot hold the
                // closed descriptor's number.
                const std::string setup =
                    "printf '%s' '" + OLD + "' > \"$1/f\" && mount -t tmpfs none /dev && exec >&-";
                outcome = run_in_namespace(scratch, setup, host);
            } else {
                fs::create_directory(scratch / "kept");
                make_file(scratch / "kept/f", new_file_mode());
                Command command(host);
                command.working_directory = scratch / "kept";
                command.stdout_stream = Stream::closed();
                outcome = run(command);
            }
            const std::string label = std::string(hide_dev_null ? "without" : "with") +
                                      " /dev/null, " + test.failing + " on -";
            EXPECT_EQ(outcome.status, 1) << label << ": " << describe(outcome);
            EXPECT_EQ(outcome.err, "linetrail-host: cannot write " + std::string(test.failing) +
                                       " standard output: Bad file descriptor\n")
                << label;
            EXPECT_EQ(state_of(scratch / "kept" / test.other), file_state(new_file_mode(), "old"))
                << label;
        }
    }
}

TEST(StandardOutput, PicturesAreNotWrittenOntoATerminal) {
    for (const char* option : {"--record", "--snapshot"}) {
        PseudoTerminal terminal;
        const ScratchFolder scratch;
        Command command({HOST, "--seed", SEED, "--speed", SPEED, "--display", "none", option, "-"});
        command.working_directory = scratch.path();
        command.stdout_stream = Stream::to(terminal.terminal());
        const Outcome outcome = run(command);
        EXPECT_EQ(outcome.status, 2) << option << ": " << describe(outcome);
        EXPECT_TRUE(outcome.err.starts_with(std::string("linetrail-host: ") + option +
                                            ": will not write a "))
            << outcome.err;
        EXPECT_EQ(lines_of(outcome.err).size(), 1U) << outcome.err;
        EXPECT_EQ(terminal.close_and_take_all(), "") << option;
    }
}

// `--trace - | head -4`: the reader goes, and the run ends as quietly as `yes | head`,
// committing nothing. Started with SIGPIPE ignored, a failed write is reported.
TEST(StandardOutput, AReaderThatGoesEndsTheRunQuietly) {
    for (const bool ignored : {false, true}) {
        const ScratchFolder scratch;
        make_file(scratch / "s", 0644);
        Command command(
            {HOST, "--seed", SEED, "--speed", SPEED, "--trace", "-", "--snapshot", "s"});
        command.working_directory = scratch.path();
        command.stdout_lines_before_close = 4;
        command.ignore_sigpipe = ignored;
        const Outcome outcome = run(command);
        EXPECT_EQ(lines_of(outcome.out).size() >= 4, true);
        EXPECT_TRUE(reference("--trace").starts_with(outcome.out.substr(0, 40)));
        if (ignored) {
            EXPECT_EQ(outcome.status, 1) << describe(outcome);
            EXPECT_EQ(outcome.err,
                      "linetrail-host: cannot write trace standard output: "
                      "Broken pipe\n");
        } else {
            EXPECT_EQ(outcome.signal, SIGPIPE) << describe(outcome);
            EXPECT_EQ(outcome.status, 128 + SIGPIPE);
            EXPECT_EQ(outcome.err, "");
        }
        EXPECT_EQ(state_of(scratch / "s"), file_state(0644, "old")) << ignored;
        EXPECT_EQ(scratch.names(), (std::set<std::string>{"s"}));
    }
}

// Standard output on a file is written when the run is done, so a failed run leaves
// it as the shell left it.
TEST(StandardOutput, OnAFileIsWrittenOnlyByARunThatSucceeds) {
    for (const bool fails : {false, true}) {
        const ScratchFolder scratch;
        make_file(scratch / "out", 0644, "");
        const int out = ::open((scratch / "out").c_str(), O_WRONLY | O_CLOEXEC);
        ASSERT_GE(out, 0);
        Command command({HOST, "--seed", SEED, "--speed", SPEED, "--trace", "-", "--snapshot",
                         fails ? "/dev/full" : "/dev/null"});
        command.stdout_stream = Stream::to(out);
        const Outcome outcome = run(command);
        ::close(out);
        EXPECT_EQ(outcome.status, fails ? 1 : 0) << describe(outcome);
        EXPECT_EQ(state_of(scratch / "out"), file_state(0644, fails ? "0 bytes" : "trace"));
    }
}

}  // namespace
}  // namespace linetrail::testing
