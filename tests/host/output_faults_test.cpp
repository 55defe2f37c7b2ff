// linetrail-host writing its trace, snapshot or recording where the write fails for real: a full
// device, a missing, read-only or non-folder parent, a directory in the file's place,
// a file size limit, a pipe closed early and a closed standard output. Each must end
// with one message line naming the file and the reason, a non-zero status, no partial
// file and every earlier file as it was.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "child_process.h"
#include "scratch_folder.h"
#include "text.h"

namespace linetrail::testing {
namespace {

namespace fs = std::filesystem;

const std::string HOST = LINETRAIL_HOST_EXE;
const std::string EARLIER = "an earlier file of this name\n";

enum class Output { Trace, Snapshot, Recording };

// A new value needs a name in name_of, a branch in arrange and a place in the list in every_fault;
// without the last it is never run.
enum class Fault {
    FullDevice,
    MissingFolder,
    ReadOnlyFolder,
    PathIsDirectory,
    ParentIsFile,
    FileSizeLimit,
    PipeClosedEarly,
    PipeClosedEarlySigpipeIgnored,
    StandardOutputClosed,
};

struct FaultCase {
    Output output;
    Fault fault;
};

// The switch has no default, so a compiler can warn about an Output that is not handled. The
// return after it covers values outside the enumeration.
const char* option_of(Output output) {
    switch (output) {
        case Output::Trace:
            return "--trace";
        case Output::Snapshot:
            return "--snapshot";
        case Output::Recording:
            return "--record";
    }
    return "";
}
// These words are both looked for in the host's message and used in the test names.
const char* role_of(Output output) {
    switch (output) {
        case Output::Trace:
            return "trace";
        case Output::Snapshot:
            return "snapshot";
        case Output::Recording:
            return "recording";
    }
    return "";
}

// The names become part of GoogleTest's parameter names, so they must be distinct and hold only
// letters, digits and underscores.
const char* name_of(Fault fault) {
    switch (fault) {
        case Fault::FullDevice:
            return "FullDevice";
        case Fault::MissingFolder:
            return "MissingFolder";
        case Fault::ReadOnlyFolder:
            return "ReadOnlyFolder";
        case Fault::PathIsDirectory:
            return "PathIsDirectory";
        case Fault::ParentIsFile:
            return "ParentIsFile";
        case Fault::FileSizeLimit:
            return "FileSizeLimit";
        case Fault::PipeClosedEarly:
            return "PipeClosedEarly";
        case Fault::PipeClosedEarlySigpipeIgnored:
            return "PipeClosedEarlySigpipeIgnored";
        case Fault::StandardOutputClosed:
            return "StandardOutputClosed";
    }
    return "Unknown";
}

// The fault made real in a scratch folder: the path to pass, how to start the child,
// and the reason its message must give.
struct Arranged {
    std::string path;
    Command setup;
    // An errno value; the test turns it into text with strerror and looks for that in the message.
    int error = 0;
    bool may_end_quietly = false;  // a closed pipe may end the run by SIGPIPE
};

// Only the surroundings are made here; the caller starts the child. The switch sets the path, the
// expected error and the special process settings, and the lines after it fill in what the cases
// share, so a branch must set path before it leaves.
Arranged arrange(const FaultCase& test, const fs::path& scratch) {
    Arranged arranged;
    const std::string file = test.output == Output::Trace      ? "out.txt"
                             : test.output == Output::Snapshot ? "out.png"
                                                               : "out.gif";
    switch (test.fault) {
        case Fault::FullDevice:
            // This device can be opened for writing, but writes to it fail for lack of space, so
            // the error comes from the write and not from the open.
            arranged.path = "/dev/full";
            arranged.error = ENOSPC;
            break;
        case Fault::MissingFolder:
            arranged.path = (scratch / "missing" / file).string();
            arranged.error = ENOENT;
            break;
        case Fault::ReadOnlyFolder:
            fs::create_directory(scratch / "locked");
            // The file has to go in before write permission is taken from the folder, or the setup
            // itself would be refused.
            write_file(scratch / "locked" / file, EARLIER);
            fs::permissions(scratch / "locked", fs::perms::owner_read | fs::perms::owner_exec |
                                                    fs::perms::group_read | fs::perms::group_exec);
            arranged.path = (scratch / "locked" / file).string();
            arranged.error = EACCES;
            break;
        case Fault::PathIsDirectory:
            fs::create_directory(scratch / file);
            // A file inside the directory lets the later comparison notice if the directory was
            // emptied or replaced.
            write_file(scratch / file / "kept", EARLIER);
            arranged.path = (scratch / file).string();
            arranged.error = EISDIR;
            break;
        case Fault::ParentIsFile:
            // An ordinary file stands where the path needs a folder, which gives ENOTDIR rather
            // than the ENOENT of a missing one.
            write_file(scratch / "plain", EARLIER);
            arranged.path = (scratch / "plain" / file).string();
            arranged.error = ENOTDIR;
            break;
        case Fault::FileSizeLimit:
            // Smaller than either output, so the write fails part way.
            write_file(scratch / file, EARLIER);
            arranged.path = (scratch / file).string();
            // Passing the limit raises SIGXFSZ, which by default ends a process. The write returns
            // EFBIG only where that signal does not kill the child, and the test demands an
            // ordinary exit with status 1.
            arranged.setup.file_size_limit = 200;
            arranged.error = EFBIG;
            break;
        case Fault::PipeClosedEarly:
        case Fault::PipeClosedEarlySigpipeIgnored:
            // `--trace - | head -n 3`; the snapshot and the recording are written at
            // the end, so their reader goes before they are.
            arranged.path = "-";
            // Zero is not the same as leaving this unset: the reader closes without taking a line,
            // whereas unset means that no early close is asked for. The checks on standard output
            // tell the two apart.
            arranged.setup.stdout_lines_before_close = test.output == Output::Trace ? 3U : 0U;
            arranged.setup.ignore_sigpipe = test.fault == Fault::PipeClosedEarlySigpipeIgnored;
            // With SIGPIPE ignored the write must fail with EPIPE and be reported. With the
            // default action the signal may end the host before it can print, so both endings are
            // accepted there.
            arranged.may_end_quietly = test.fault == Fault::PipeClosedEarly;
            arranged.error = EPIPE;
            break;
        case Fault::StandardOutputClosed:
            arranged.path = "-";
            arranged.setup.stdout_stream = Stream::closed();
            arranged.error = EBADF;
            break;
    }
    // Only the arguments and the folder are assigned here, so the limits and streams chosen in the
    // switch stay in force.
    arranged.setup.arguments = {HOST, "--seed", "4", option_of(test.output), arranged.path};
    arranged.setup.working_directory = scratch.string();
    return arranged;
}

// Mirrors how the host names a target: "-" becomes the words standard output without quotes, and
// out.txt becomes 'out.txt'.
std::string shown_name(const std::string& path) {
    return path == "-" ? std::string("standard output") : "'" + path + "'";
}

// GoogleTest finds this through the namespace of FaultCase and uses it to describe a parameter in
// its output; without it the value would be shown as raw bytes.
void PrintTo(const FaultCase& test, std::ostream* out) {
    *out << role_of(test.output) << " with " << name_of(test.fault);
}

// The plain tests further down reuse this suite name. They do not clash, because the parameterised
// ones are registered as EveryOutput/OutputFault.
class OutputFault : public ::testing::TestWithParam<FaultCase> {};

TEST_P(OutputFault, FailsWithOneLineAndLeavesFilesAsTheyWere) {
    const FaultCase test = GetParam();
    // Root would write into the locked folder without an error, so the expected EACCES could not
    // occur.
    if (test.fault == Fault::ReadOnlyFolder && ::geteuid() == 0) {
        GTEST_SKIP() << "running as root, whom folder permissions do not stop; the file size "
                        "limit case covers a write refused part way";
    }
    const ScratchFolder scratch;
    const Arranged arranged = arrange(test, scratch.path());
    // Listed after arrange, so that the files the fault itself needs do not count as changes.
    const TreeListing before = list_tree(scratch.path());

    const Outcome outcome = run(arranged.setup);

    EXPECT_NE(outcome.status, 0) << "stderr: " << outcome.err;
    const std::vector<std::string> lines = lines_of(outcome.err);
    // If the signal ended the host, nothing may have been printed. If the host survived the closed
    // pipe, even in a case that may end quietly, the full message is required below.
    if (arranged.may_end_quietly && outcome.signal == SIGPIPE) {
        EXPECT_TRUE(outcome.err.empty()) << "stderr: " << outcome.err;
    } else {
        EXPECT_EQ(outcome.signal, 0) << "ended by signal " << outcome.signal;
        EXPECT_EQ(outcome.status, 1);
        // This has to stop the test on failure, because back() and front() below need text to be
        // there.
        ASSERT_EQ(lines.size(), 1U) << "stderr: " << outcome.err;
        EXPECT_EQ(outcome.err.back(), '\n');
        const std::string& message = lines.front();
        EXPECT_TRUE(message.starts_with("linetrail-host: ")) << message;
        EXPECT_NE(message.find(role_of(test.output)), std::string::npos) << message;
        EXPECT_NE(message.find(shown_name(arranged.path)), std::string::npos) << message;
        // The reason is taken from strerror in this process, so the expected wording follows the C
        // library instead of being fixed here.
        EXPECT_NE(message.find(std::strerror(arranged.error)), std::string::npos)
            << message << " (expected the reason: " << std::strerror(arranged.error) << ")";
    }
    // Three situations are told apart. A trace reader that took three lines must have seen a
    // move_to first; with no early close, standard output must be empty; with a count of 0, the
    // output is not checked.
    if (arranged.setup.stdout_lines_before_close.value_or(0) > 0) {
        const std::vector<std::string> read = lines_of(outcome.out);
        ASSERT_FALSE(read.empty());
        EXPECT_TRUE(read.front().starts_with("move_to ")) << read.front();
    } else if (!arranged.setup.stdout_lines_before_close) {
        EXPECT_EQ(outcome.out, "");
    }
    EXPECT_EQ(tree_changes(before, list_tree(scratch.path())), "")
        << "a file was added, removed or changed beside " << arranged.path;
}

// Three outputs with nine faults each give 27 cases.
std::vector<FaultCase> every_fault() {
    std::vector<FaultCase> cases;
    for (const Output output : {Output::Trace, Output::Snapshot, Output::Recording}) {
        for (const Fault fault : {Fault::FullDevice, Fault::MissingFolder, Fault::ReadOnlyFolder,
                                  Fault::PathIsDirectory, Fault::ParentIsFile, Fault::FileSizeLimit,
                                  Fault::PipeClosedEarly, Fault::PipeClosedEarlySigpipeIgnored,
                                  Fault::StandardOutputClosed}) {
            cases.push_back({output, fault});
        }
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(EveryOutput, OutputFault, ::testing::ValuesIn(every_fault()),
                         [](const ::testing::TestParamInfo<FaultCase>& param) {
                             // Gives names such as trace_FullDevice, which stay unique because
                             // each pair of output and fault occurs once.
                             return std::string(role_of(param.param.output)) + "_" +
                                    name_of(param.param.fault);
                         });

// When one output fails, the other is not left behind either: outputs are opened
// before the run, and a failure abandons every one still open.
TEST(OutputFault, OneFailedOutputLeavesNoOtherFile) {
    struct Case {
        const char* label;
        std::vector<std::string> outputs;  // relative to the scratch folder
    };
    const std::vector<Case> cases = {
        {"snapshot folder missing", {"--trace", "t.txt", "--snapshot", "missing/s.png"}},
        {"trace folder missing", {"--snapshot", "s.png", "--trace", "missing/t.txt"}},
        {"trace to a full device", {"--snapshot", "s.png", "--trace", "/dev/full"}},
    };
    for (const Case& test : cases) {
        const ScratchFolder scratch;
        // The earlier s.png is there in all three cases and t.txt in none, so the comparison can
        // catch both a replaced file and a newly created one.
        write_file(scratch.path() / "s.png", EARLIER);
        const TreeListing before = list_tree(scratch.path());
        Command setup;
        setup.arguments = {HOST, "--seed", "9"};
        setup.arguments.insert(setup.arguments.end(), test.outputs.begin(), test.outputs.end());
        // The output names are relative, so they land in the scratch folder only because the child
        // starts there.
        setup.working_directory = scratch.path().string();
        const Outcome outcome = run(setup);
        EXPECT_EQ(outcome.status, 1) << test.label << ": " << outcome.err;
        EXPECT_EQ(lines_of(outcome.err).size(), 1U) << test.label << ": " << outcome.err;
        EXPECT_EQ(tree_changes(before, list_tree(scratch.path())), "") << test.label;
    }
}

// A reader that goes away early must not cost the other output's temporary file
// either, whatever SIGPIPE's disposition was when the host started.
TEST(OutputFault, PipeClosedEarlyLeavesNoOtherFile) {
    for (const bool ignore_sigpipe : {false, true}) {
        const ScratchFolder scratch;
        write_file(scratch.path() / "s.png", EARLIER);
        const TreeListing before = list_tree(scratch.path());
        Command setup;
        setup.arguments = {HOST, "--seed", "5", "--trace", "-", "--snapshot", "s.png"};
        setup.working_directory = scratch.path().string();
        setup.stdout_lines_before_close = 3;
        setup.ignore_sigpipe = ignore_sigpipe;
        const Outcome outcome = run(setup);
        const char* label = ignore_sigpipe ? "SIGPIPE ignored" : "SIGPIPE as inherited";
        EXPECT_NE(outcome.status, 0) << label;
        // No line if SIGPIPE ended the host, one if the failed write was reported; both are
        // allowed for either setting.
        EXPECT_LE(lines_of(outcome.err).size(), 1U) << label << ": " << outcome.err;
        EXPECT_EQ(tree_changes(before, list_tree(scratch.path())), "")
            << label << ": a file was added, removed or changed";
    }
}

// With standard output closed, a file opened for the other output would get its
// number; what is meant for "-" must fail rather than land in that file.
TEST(OutputFault, ClosedStandardOutputIsNotReplacedByAnotherOutput) {
    for (const auto& outputs : std::vector<std::vector<std::string>>{
             {"--trace", "-", "--snapshot", "s.png"}, {"--trace", "t.txt", "--snapshot", "-"}}) {
        const ScratchFolder scratch;
        write_file(scratch.path() / "s.png", EARLIER);
        Command setup;
        setup.arguments = {HOST, "--seed", "2"};
        setup.arguments.insert(setup.arguments.end(), outputs.begin(), outputs.end());
        setup.working_directory = scratch.path().string();
        // POSIX gives a newly opened file the lowest free descriptor number, so with 1 closed the
        // other output's file could receive it.
        setup.stdout_stream = Stream::closed();
        const Outcome outcome = run(setup);
        const std::string label = outputs[0] + " " + outputs[1] + " " + outputs[2] + " " +
                                  outputs[3] + " with standard output closed";
        EXPECT_EQ(outcome.status, 1) << label;
        EXPECT_NE(outcome.err.find("standard output: " + std::string(std::strerror(EBADF))),
                  std::string::npos)
            << label << ": " << outcome.err;
        const TreeListing after = list_tree(scratch.path());
        // Whether the other output was put in place is left open; only its contents matter. The
        // first four bytes of a PNG are enough to recognise one, and the P ends the hexadecimal
        // escape because it is not a hexadecimal digit.
        if (after.contains("s.png")) {
            EXPECT_TRUE(after.at("s.png") == EARLIER || after.at("s.png").starts_with("\x89PNG"))
                << label
                << ": the snapshot holds something else: " << after.at("s.png").substr(0, 40);
        }
        if (after.contains("t.txt")) {
            // The start alone would not show picture bytes written after the trace, so the whole
            // text is searched for PNG as well.
            EXPECT_TRUE(after.at("t.txt").starts_with("move_to ") &&
                        after.at("t.txt").find("PNG") == std::string::npos)
                << label << ": the trace holds something else";
        }
    }
}

// With nowhere to say what went wrong, a failed output still fails the run and still
// leaves nothing behind.
TEST(OutputFault, StandardErrorClosedStillFailsCleanly) {
    const ScratchFolder scratch;
    write_file(scratch.path() / "s.png", EARLIER);
    const TreeListing before = list_tree(scratch.path());
    Command setup;
    setup.arguments = {HOST, "--seed", "6", "--snapshot", "s.png", "--trace", "/dev/full"};
    setup.working_directory = scratch.path().string();
    // Descriptor 2 is free in the child, so a file opened there could take that number and receive
    // the error message. The unchanged tree rules out such text left in s.png.
    setup.stderr_stream = Stream::closed();
    const Outcome outcome = run(setup);
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(tree_changes(before, list_tree(scratch.path())), "");
}

// The control for the cases above: the same outputs written where nothing fails.
TEST(OutputFault, WithoutAFaultBothOutputsReplaceEarlierFiles) {
    const ScratchFolder scratch;
    write_file(scratch.path() / "t.txt", EARLIER);
    write_file(scratch.path() / "s.png", EARLIER);
    Command setup;
    setup.arguments = {HOST, "--seed", "4", "--trace", "t.txt", "--snapshot", "s.png"};
    setup.working_directory = scratch.path().string();
    const Outcome outcome = run(setup);
    // The run must have succeeded before the lookups below, since at() throws for a name that is
    // not in the listing.
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.err, "");
    const TreeListing after = list_tree(scratch.path());
    ASSERT_EQ(after.size(), 2U) << "only the two outputs, no temporary file left";
    EXPECT_TRUE(after.at("t.txt").starts_with("move_to ")) << after.at("t.txt").substr(0, 40);
    // The full eight-byte PNG signature. It contains both a CR LF pair and a lone LF, so a
    // translation of line endings would break the match.
    EXPECT_TRUE(after.at("s.png").starts_with("\x89PNG\r\n\x1a\n"));
}

}  // namespace
}  // namespace linetrail::testing
