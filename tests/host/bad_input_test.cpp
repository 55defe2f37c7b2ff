// The executables given hostile command lines, environments and standard streams.
// linetrail-host refuses every bad option value with one message line and status 2
// before writing anything; linetrail ignores everything it is given, runs, prints
// nothing and exits 0.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "child_process.h"
#include "scratch_folder.h"
#include "text.h"

namespace linetrail::testing {
namespace {

const std::string HOST = LINETRAIL_HOST_EXE;
const std::string PROGRAM = LINETRAIL_EXE;

struct BadOptions {
    const char* label;
    std::vector<std::string> arguments;  // after the executable
    std::string message_part;            // how the one message line starts, after the program
};

// Outputs are asked for in most rows, so a parse that wrongly went on would show as a
// file in the scratch folder.
const std::vector<BadOptions> BAD_OPTIONS = {
    {"negative seed", {"--seed", "-1", "--trace", "t.txt"}, "--seed: '-1' is not a seed 0..36"},
    {"negative clock", {"--clock", "-5", "--trace", "t.txt"}, "--clock: '-5'"},
    {"negative speed", {"--speed", "-1", "--trace", "t.txt"}, "--speed: '-1'"},
    {"non-numeric seed", {"--seed", "abc", "--snapshot", "s.png"}, "--seed: 'abc'"},
    {"seed with a trailing letter", {"--seed=3x", "--trace", "t.txt"}, "--seed: '3x'"},
    {"non-ASCII digit seed", {"--seed", "\xd9\xa1", "--trace", "t.txt"}, "--seed: '\xd9\xa1'"},
    {"fractional clock", {"--clock", "1.5", "--trace", "t.txt"}, "--clock: '1.5'"},
    {"clock with a plus sign", {"--clock", "+5", "--trace", "t.txt"}, "--clock: '+5'"},
    {"clock with a space", {"--clock", " 5", "--trace", "t.txt"}, "--clock: ' 5'"},
    {"clock in exponent form", {"--clock", "1e3", "--trace", "t.txt"}, "--clock: '1e3'"},
    {"hexadecimal clock", {"--clock", "0x10", "--trace", "t.txt"}, "--clock: '0x10'"},
    {"speed not a number", {"--speed", "fast", "--trace", "t.txt"}, "--speed: 'fast'"},
    {"unknown phosphor", {"--phosphor", "blue", "--trace", "t.txt"}, "--phosphor: 'blue'"},
    {"phosphor in capitals", {"--phosphor", "WHITE", "--trace", "t.txt"}, "--phosphor: 'WHITE'"},
    {"seed out of range", {"--seed", "37", "--trace", "t.txt"}, "--seed: '37'"},
    {"speed zero", {"--speed", "0", "--trace", "t.txt"}, "--speed: '0'"},
    {"speed out of range", {"--speed", "1000001", "--trace", "t.txt"}, "--speed: '1000001'"},
    {"clock one past 64 bits",
     {"--clock", "18446744073709551616", "--trace", "t.txt"},
     "--clock: '18446744073709551616'"},
    {"huge seed",
     {"--seed", "99999999999999999999999999999999", "--trace", "t.txt"},
     "--seed: '99999999999999999999999999999999'"},
    {"huge clock", {"--clock", std::string(5000, '9'), "--trace", "t.txt"}, "--clock: '999"},
    {"empty seed", {"--seed", "", "--trace", "t.txt"}, "--seed: ''"},
    {"empty clock", {"--clock=", "--trace", "t.txt"}, "--clock: ''"},
    {"empty speed", {"--speed", "", "--trace", "t.txt"}, "--speed: ''"},
    {"empty phosphor", {"--phosphor", "", "--trace", "t.txt"}, "--phosphor: ''"},
    {"empty trace name", {"--trace", "", "--snapshot", "s.png"}, "--trace: the file name is empty"},
    {"empty snapshot name", {"--snapshot=", "--trace", "t.txt"}, "--snapshot: the file name"},
    {"empty trace name before another option",
     {"--trace=", "--seed=3"},
     "--trace: the file name is empty"},
    {"empty seed before a number", {"--seed=", "4", "--trace", "t.txt"}, "--seed: ''"},
    {"seed without a value", {"--trace", "t.txt", "--seed"}, "--seed: the value N is missing"},
    {"trace without a file",
     {"--snapshot", "s.png", "--trace"},
     "--trace: the value FILE is missing"},
    {"repeated seed",
     {"--seed", "1", "--seed", "2", "--trace", "t.txt"},
     "--seed: given more than once"},
    {"repeated clock",
     {"--clock", "1", "--clock=1", "--trace", "t.txt"},
     "--clock: given more than once"},
    {"repeated speed",
     {"--speed", "max", "--speed", "3", "--trace", "t.txt"},
     "--speed: given more than once"},
    {"repeated phosphor",
     {"--phosphor", "green", "--phosphor", "amber"},
     "--phosphor: given more than once"},
    {"repeated trace", {"--trace", "a.txt", "--trace", "b.txt"}, "--trace: given more than once"},
    {"seed with clock",
     {"--seed", "1", "--clock", "2", "--trace", "t.txt"},
     "--clock: cannot be given with --seed"},
    {"clock with seed",
     {"--clock=5", "--seed=6", "--snapshot", "s.png"},
     "--seed: cannot be given with --clock"},
    {"trace and snapshot under one name",
     {"--trace", "out", "--snapshot", "out"},
     "--snapshot: names the same file as --trace"},
    {"snapshot and recording under one name",
     {"--snapshot", "same", "--record", "./same"},
     "--record: names the same file as --snapshot"},
    {"a snapshot named as a JPEG",
     {"--snapshot", "final.jpg", "--trace", "t.txt"},
     "--snapshot: 'final.jpg' says JPEG, but the snapshot is a PNG"},
    {"a recording named as a PNG",
     {"--record", "run.png", "--trace", "t.txt"},
     "--record: 'run.png' says PNG, but the recording is a GIF"},
    {"two outputs on standard output",
     {"--trace", "-", "--snapshot", "-"},
     "--snapshot: names the same file as --trace"},
    {"unknown option", {"--colour", "green", "--trace", "t.txt"}, "--colour: unknown option ("},
    {"misspelt option",
     {"--see", "3", "--trace", "t.txt"},
     "--see: unknown option; did you mean --seed?"},
    {"letters swapped",
     {"--trace", "t.txt", "--sped", "100"},
     "--sped: unknown option; did you mean --speed?"},
    {"option in capitals",
     {"--Seed", "3", "--trace", "t.txt"},
     "--Seed: unknown option; did you mean --seed?"},
    {"option abbreviated",
     {"--snap", "s.png", "--trace", "t.txt"},
     "--snap: unknown option; did you mean --snapshot?"},
    {"unknown short option", {"-s", "3", "--trace", "t.txt"}, "-s: unknown option ("},
    {"stray argument", {"--seed", "3", "extra", "--trace", "t.txt"}, "extra: not an option"},
    {"argument after --", {"--trace", "t.txt", "--", "--seed"}, "--seed: not an option"},
    {"value of an option taken for an option",
     {"--trace", "--seed", "3"},
     "--trace: the value FILE is missing"},
    {"an option without the one it needs",
     {"--loop", "--trace", "t.txt"},
     "--loop: needs --record"},
    {"a pause with nothing to pause",
     {"--pause", "3", "--record", "r.gif"},
     "--pause: needs --screensaver or --loop"},
    {"value for a flag",
     {"--exit-when-done=yes", "--trace", "t.txt"},
     "--exit-when-done: takes no value"},
    {"display not a choice",
     {"--display", "x11", "--trace", "t.txt"},
     "--display: 'x11' is not terminal, window or none ("},
    {"display misspelt",
     {"--display", "windw", "--trace", "t.txt"},
     "--display: 'windw' is not terminal, window or none; did you mean window?"},
    {"a bad value before a stray argument", {"--seed", "x", "extra"}, "--seed: 'x'"},
    {"newline in a value", {"--seed", "1\n2", "--trace", "t.txt"}, "--seed: '1\\n2'"},
    {"control characters in an unknown option",
     {"--x\x1b[2J\ty", "--trace", "t.txt"},
     "--x\\x1b[2J\\x09y: unknown option"},
};

void PrintTo(const BadOptions& test, std::ostream* out) {
    *out << test.label;
}

class HostBadOptions : public ::testing::TestWithParam<BadOptions> {};

TEST_P(HostBadOptions, RefusedWithOneMessageLineBeforeAnythingIsWritten) {
    const BadOptions& test = GetParam();
    const ScratchFolder scratch;
    Command setup;
    setup.arguments = {HOST};
    setup.arguments.insert(setup.arguments.end(), test.arguments.begin(), test.arguments.end());
    setup.working_directory = scratch.path().string();

    const Outcome outcome = run(setup);

    EXPECT_EQ(outcome.status, 2) << "stderr: " << outcome.err;
    EXPECT_EQ(outcome.out, "");
    const std::vector<std::string> lines = lines_of(outcome.err);
    ASSERT_EQ(lines.size(), 1U) << "stderr: " << outcome.err;
    // The option (or argument) at fault first, then what is wrong, then the pointer to help.
    EXPECT_TRUE(lines.front().starts_with("linetrail-host: " + test.message_part))
        << lines.front() << "\n(expected it to start: linetrail-host: " << test.message_part << ")";
    EXPECT_TRUE(outcome.err.ends_with(" (try --help)\n")) << lines.front();
    EXPECT_TRUE(list_tree(scratch.path()).empty()) << "a file was written";
}

INSTANTIATE_TEST_SUITE_P(EveryKind, HostBadOptions, ::testing::ValuesIn(BAD_OPTIONS),
                         [](const ::testing::TestParamInfo<BadOptions>& param) {
                             std::string name;
                             for (const char c : std::string(param.param.label)) {
                                 name.push_back(
                                     std::isalnum(static_cast<unsigned char>(c)) != 0 ? c : '_');
                             }
                             return name;
                         });

// The controls for the table: the limits themselves are accepted and run, and
// --help and --version print to standard output and exit 0, writing no file.
TEST(HostGoodOptions, ValuesAtTheLimitsRunAndWriteTheirFiles) {
    const std::vector<std::vector<std::string>> good = {
        {"--seed", "0"},
        {"--seed=36"},
        {"--clock", "0"},
        {"--clock", "18446744073709551615"},
        {"--speed", "1", "--phosphor", "amber"},
        {"--speed=1000000", "--phosphor=green"},
        {"--speed", "max"},
    };
    for (const auto& arguments : good) {
        const ScratchFolder scratch;
        Command setup;
        setup.arguments = {HOST, "--trace", "t.txt", "--snapshot", "s.png"};
        setup.arguments.insert(setup.arguments.end(), arguments.begin(), arguments.end());
        setup.working_directory = scratch.path().string();
        const Outcome outcome = run(setup);
        EXPECT_EQ(outcome.status, 0) << arguments.front() << ": " << outcome.err;
        EXPECT_EQ(outcome.err, "") << arguments.front();
        const TreeListing files = list_tree(scratch.path());
        EXPECT_EQ(files.size(), 2U) << arguments.front();
        EXPECT_TRUE(files.contains("t.txt") && files.contains("s.png")) << arguments.front();
    }
}

TEST(HostGoodOptions, HelpAndVersionPrintToStandardOutput) {
    for (const char* option : {"--help", "-h", "--version"}) {
        const ScratchFolder scratch;
        Command setup;
        setup.arguments = {HOST, option, "--trace", "t.txt"};
        setup.working_directory = scratch.path().string();
        const Outcome outcome = run(setup);
        EXPECT_EQ(outcome.status, 0) << option;
        EXPECT_NE(outcome.out.find("linetrail-host"), std::string::npos) << option;
        EXPECT_EQ(outcome.err, "") << option;
        EXPECT_TRUE(list_tree(scratch.path()).empty()) << option;
    }
}

// Text nobody received is a failure: a full device or a closed standard output ends
// --help and --version with one line on standard error and status 1.
TEST(HostGoodOptions, HelpAndVersionThatCannotBeWrittenFail) {
    struct Case {
        const char* option;
        bool full_device;  // otherwise standard output is closed
        std::string message;
    };
    for (const Case& test : std::vector<Case>{
             {"--help", true, "cannot write the help to standard output: No space left on device"},
             {"--version", true, "cannot write the version to standard output: No space left"},
             {"-h", false, "cannot write the help to standard output: Bad file descriptor"},
             {"--version", false, "cannot write the version to standard output: Bad file"},
         }) {
        const ScratchFolder scratch;
        Command setup;
        if (test.full_device) {
            setup.arguments = {"/bin/sh", "-c", R"(exec "$0" "$1" >/dev/full)", HOST, test.option};
        } else {
            setup.arguments = {HOST, test.option};
            setup.stdout_stream = Stream::closed();
        }
        setup.working_directory = scratch.path().string();
        const Outcome outcome = run(setup);
        EXPECT_EQ(outcome.status, 1) << test.option << ": " << outcome.err;
        ASSERT_EQ(lines_of(outcome.err).size(), 1U) << test.option << ": " << outcome.err;
        EXPECT_TRUE(outcome.err.starts_with("linetrail-host: " + test.message)) << outcome.err;
    }
}

struct ProgramSetting {
    const char* label;
    std::vector<std::string> arguments;                   // after the executable
    std::optional<std::vector<std::string>> environment;  // inherited when not given
    bool close_stdin = false;
    bool close_stdout = false;
    bool close_stderr = false;
};

const std::vector<ProgramSetting> PROGRAM_SETTINGS = {
    {"no arguments", {}, {}},
    {"options of the host", {"--seed", "3", "--trace", "t.txt", "--snapshot", "s.png"}, {}},
    {"help and version", {"--help", "--version", "-h", "-?"}, {}},
    {"bad option values", {"--seed", "-1", "--clock", "x", "--speed", "0"}, {}},
    {"empty and odd arguments", {"", "-", "--", "\n", "\x1b[2J", "\xff\xfe"}, {}},
    {"a very long argument", {std::string(100000, 'a')}, {}},
    {"many arguments", std::vector<std::string>(5000, "--seed"), {}},
    {"empty environment", {}, std::vector<std::string>{}},
    {"terminal and display variables",
     {},
     std::vector<std::string>{"TERM=dumb", "DISPLAY=:99", "COLUMNS=1", "LINES=1",
                              "LANG=xx_XX.bogus", "LC_ALL=C"}},
    {"unknown terminal, no display", {}, std::vector<std::string>{"TERM=no-such-terminal"}},
    {"a huge variable", {}, std::vector<std::string>{"LINETRAIL=" + std::string(100000, 'x')}},
    {"malformed variables", {}, std::vector<std::string>{"=", "NOEQUALS", "A=\n", "=value"}},
    {"standard input closed", {}, {}, true, false, false},
    {"standard output closed", {}, {}, false, true, false},
    {"standard error closed", {}, {}, false, false, true},
    {"every standard stream closed",
     {"--trace", "-"},
     std::vector<std::string>{},
     true,
     true,
     true},
};

void PrintTo(const ProgramSetting& test, std::ostream* out) {
    *out << test.label;
}

class ProgramInput : public ::testing::TestWithParam<ProgramSetting> {};

TEST_P(ProgramInput, RunsPrintsNothingAndExitsZero) {
    const ProgramSetting& test = GetParam();
    const ScratchFolder scratch;
    Command setup;
    setup.arguments = {PROGRAM};
    setup.arguments.insert(setup.arguments.end(), test.arguments.begin(), test.arguments.end());
    setup.environment = test.environment;
    setup.working_directory = scratch.path().string();
    if (test.close_stdin) {
        setup.stdin_stream = Stream::closed();
    }
    if (test.close_stdout) {
        setup.stdout_stream = Stream::closed();
    }
    if (test.close_stderr) {
        setup.stderr_stream = Stream::closed();
    }

    const Outcome outcome = run(setup);

    EXPECT_EQ(outcome.status, 0) << "stderr: " << outcome.err;
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err, "");
    EXPECT_TRUE(list_tree(scratch.path()).empty()) << "a file was written";
}

INSTANTIATE_TEST_SUITE_P(AnyInput, ProgramInput, ::testing::ValuesIn(PROGRAM_SETTINGS),
                         [](const ::testing::TestParamInfo<ProgramSetting>& param) {
                             std::string name;
                             for (const char c : std::string(param.param.label)) {
                                 name.push_back(
                                     std::isalnum(static_cast<unsigned char>(c)) != 0 ? c : '_');
                             }
                             return name;
                         });

}  // namespace
}  // namespace linetrail::testing
