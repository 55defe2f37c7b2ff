// linetrail-host's outputs run for real against every kind of name a shell user may
// give: links, devices, FIFOs, its own descriptors, long names, files of other users
// and modes. Each case checks the status, the one message line, and the kind, mode and
// exact bytes of every name involved afterwards.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "output_targets.h"
#include "scratch_folder.h"
#include "text.h"

namespace linetrail::testing {
namespace {

namespace fs = std::filesystem;

struct NameCase {
    const char* label;
    std::function<void(const ScratchFolder&)> arrange;
    std::vector<std::string> arguments;  // after --seed and --display none
    int status = 0;
    std::string message;  // how the one message line starts; empty: no message at all
    std::map<std::string, std::string> after;  // the state of each name afterwards
    bool unprivileged = false;                 // run as nobody (skipped when that cannot be done)
};

void PrintTo(const NameCase& test, std::ostream* out) {
    *out << test.label;
}

std::vector<NameCase> name_cases() {
    const std::string long_name(255, 'n');
    const std::string too_long(256, 'n');
    const std::string fresh = octal(new_file_mode());
    return {
        {"a link to a file is written through and the file keeps its mode",
         [](const ScratchFolder& s) {
             make_file(s / "real", 0600);
             fs::create_symlink("real", s / "link");
         },
         {"--trace", "link"},
         0,
         "",
         {{"link", "link -> real"}, {"real", file_state(0600, "trace")}}},
        {"a dangling link creates the file it names",
         [](const ScratchFolder& s) {
             fs::create_directory(s / "sub");
             fs::create_symlink("sub/new", s / "dangling");
         },
         {"--snapshot", "dangling"},
         0,
         "",
         {{"dangling", "link -> sub/new"}, {"sub/new", "file " + fresh + " = png"}}},
        {"a chain of relative links across folders ends at its last target",
         [](const ScratchFolder& s) {
             fs::create_directory(s / "d1");
             fs::create_directory(s / "d2");
             make_file(s / "d2/c", 0640);
             fs::create_symlink("../d2/c", s / "d1/b");
             fs::create_symlink("d1/b", s / "a");
         },
         {"--record", "a"},
         0,
         "",
         {{"a", "link -> d1/b"}, {"d1/b", "link -> ../d2/c"}, {"d2/c", file_state(0640, "gif")}}},
        {"a link loop is an error before the run",
         [](const ScratchFolder& s) {
             fs::create_symlink("loop2", s / "loop1");
             fs::create_symlink("loop1", s / "loop2");
             make_file(s / "t", 0644);
         },
         {"--trace", "t", "--snapshot", "loop1"},
         1,
         "linetrail-host: cannot write snapshot 'loop1': Too many levels of symbolic links",
         {{"loop1", "link -> loop2"}, {"loop2", "link -> loop1"}, {"t", file_state(0644, "old")}}},
        {"a link to a folder is an error",
         [](const ScratchFolder& s) {
             fs::create_directory(s / "folder");
             fs::create_symlink("folder", s / "link");
         },
         {"--trace", "link"},
         1,
         "linetrail-host: cannot write trace 'link': Is a directory",
         {{"link", "link -> folder"}, {"folder", "folder"}}},
        {"a link into a missing folder is an error",
         [](const ScratchFolder& s) { fs::create_symlink("missing/x", s / "link"); },
         {"--trace", "link"},
         1,
         "linetrail-host: cannot write trace 'link': No such file or directory",
         {{"link", "link -> missing/x"}, {"missing", "absent"}}},
        {"a FIFO is written, never replaced",
         [](const ScratchFolder& s) { ASSERT_EQ(::mkfifo((s / "fifo").c_str(), 0600), 0); },
         {"--trace", "fifo"},
         0,
         "",
         {{"fifo", "fifo"}}},
        {"a device takes every output and stays a device",
         [](const ScratchFolder& s) { fs::create_symlink("/dev/null", s / "null"); },
         {"--trace", "null", "--snapshot", "/dev/null", "--record", "/dev/null"},
         0,
         "",
         {{"null", "link -> /dev/null"}}},
        {"a name of 255 bytes is written",
         [](const ScratchFolder&) {},
         {"--trace", long_name},
         0,
         "",
         {{long_name, "file " + fresh + " = trace"}}},
        {"a name of 256 bytes is refused before the run",
         [](const ScratchFolder&) {},
         {"--trace", "-", "--snapshot", too_long},
         1,
         "linetrail-host: cannot write snapshot '" + too_long + "': File name too long",
         {}},
        {"a name ending in a slash is a folder's",
         [](const ScratchFolder&) {},
         {"--trace", "-", "--snapshot", "new/"},
         1,
         "linetrail-host: cannot write snapshot 'new/': Is a directory",
         {{"new", "absent"}}},
        {"two outputs reaching one file through a link",
         [](const ScratchFolder& s) {
             make_file(s / "real", 0644);
             fs::create_symlink("real", s / "link");
         },
         {"--trace", "real", "--snapshot", "link"},
         2,
         "linetrail-host: --snapshot: names the same file as --trace",
         {{"real", file_state(0644, "old")}, {"link", "link -> real"}}},
        {"two outputs reaching one file through a hard link",
         [](const ScratchFolder& s) {
             make_file(s / "real", 0644);
             fs::create_hard_link(s / "real", s / "hard");
         },
         {"--trace", "real", "--record", "hard"},
         2,
         "linetrail-host: --record: names the same file as --trace",
         {{"real", file_state(0644, "old")}, {"hard", file_state(0644, "old")}}},
        {"a replaced file keeps a mode of its own",
         [](const ScratchFolder& s) { make_file(s / "f", 0604); },
         {"--snapshot", "f"},
         0,
         "",
         {{"f", file_state(0604, "png")}}},
        {"a read-only file is refused before the run, as > refuses it",
         [](const ScratchFolder& s) {
             make_file(s / "open/ro", 0444);
             if (running_as_root()) {
                 fs::permissions(s / "open", fs::perms::all);
                 ASSERT_EQ(::chown((s / "open/ro").c_str(), nobody_uid(), -1), 0);
             }
         },
         {"--trace", "-", "--snapshot", "open/ro"},
         1,
         "linetrail-host: cannot write snapshot 'open/ro': Permission denied",
         {{"open/ro", file_state(0444, "old")}},
         true},
        {"a file in a folder the user may not write is refused before the run",
         [](const ScratchFolder& s) {
             fs::create_directory(s / "locked");
             make_file(s / "locked/f", 0666);
             fs::permissions(s / "locked", static_cast<fs::perms>(0555));
         },
         {"--trace", "-", "--record", "locked/f"},
         1,
         "linetrail-host: cannot write recording 'locked/f': Permission denied",
         {{"locked/f", file_state(0666, "old")}},
         true},
        {"another user's file in a sticky folder is refused before the run",
         [](const ScratchFolder& s) {
             fs::create_directory(s / "sticky");
             fs::permissions(s / "sticky", static_cast<fs::perms>(01777));
             make_file(s / "sticky/f", 0666);
         },
         {"--trace", "-", "--snapshot", "sticky/f"},
         1,
         "linetrail-host: cannot replace snapshot 'sticky/f': Operation not permitted",
         {{"sticky/f", file_state(0666, "old")}},
         true},
    };
}

class OutputName : public ::testing::TestWithParam<NameCase> {};

TEST_P(OutputName, MeansWhatItMeansToTheShell) {
    const NameCase& test = GetParam();
    if (test.unprivileged && running_as_root() && ::access("/usr/bin/setpriv", X_OK) != 0) {
        GTEST_SKIP() << "setpriv is needed to run as another user";
    }
    const ScratchFolder scratch;
    prepare_folders(scratch);
    test.arrange(scratch);
    if (::testing::Test::HasFatalFailure()) {
        return;
    }
    std::vector<std::string> arguments = {HOST,  "--seed",    SEED,  "--speed",
                                          SPEED, "--display", "none"};
    arguments.insert(arguments.end(), test.arguments.begin(), test.arguments.end());
    Command command(test.unprivileged ? as_unprivileged(arguments) : arguments);
    command.working_directory = scratch.path();

    std::string from_fifo;
    std::thread fifo_reader;
    if (fs::exists(scratch / "fifo")) {
        fifo_reader = std::thread([&] { from_fifo = read_file(scratch / "fifo"); });
    }
    const Outcome outcome = run(command);
    if (fifo_reader.joinable()) {
        fifo_reader.join();
        EXPECT_EQ(from_fifo, reference("--trace")) << "the FIFO's reader got something else";
    }

    EXPECT_EQ(outcome.status, test.status) << describe(outcome);
    if (test.message.empty()) {
        EXPECT_EQ(outcome.err, "");
    } else {
        ASSERT_EQ(lines_of(outcome.err).size(), 1U) << outcome.err;
        EXPECT_TRUE(outcome.err.starts_with(test.message)) << outcome.err;
        // Refused before the run: the trace on standard output never started.
        EXPECT_EQ(outcome.out, "");
    }
    for (const auto& [name, state] : test.after) {
        EXPECT_EQ(state_of(scratch / name), state) << name;
    }
    for (const std::string& name : scratch.names()) {
        EXPECT_FALSE(name.starts_with(".")) << "a temporary file was left: " << name;
    }
}

INSTANTIATE_TEST_SUITE_P(EveryKind, OutputName, ::testing::ValuesIn(name_cases()),
                         [](const ::testing::TestParamInfo<NameCase>& param) {
                             std::string name;
                             for (const char c : std::string(param.param.label)) {
                                 name.push_back(
                                     std::isalnum(static_cast<unsigned char>(c)) != 0 ? c : '_');
                             }
                             return name;
                         });

// Replacing a file as root gives it back to its owner and group, and keeps the mode
// of a file root may write though it is marked read-only, as > writes it.
TEST(OutputName, RootKeepsTheOwnerAndGroupOfAReplacedFile) {
    if (!running_as_root()) {
        GTEST_SKIP() << "only root can make files of another owner";
    }
    const ScratchFolder scratch;
    make_file(scratch / "theirs", 0444);
    ASSERT_EQ(::chown((scratch / "theirs").c_str(), nobody_uid(), 12345), 0);
    Command command({HOST, "--seed", SEED, "--speed", SPEED, "--trace", "theirs"});
    command.working_directory = scratch.path();
    const Outcome outcome = run(command);
    ASSERT_EQ(outcome.status, 0) << describe(outcome);
    struct stat entry {};
    ASSERT_EQ(::stat((scratch / "theirs").c_str(), &entry), 0);
    EXPECT_EQ(entry.st_uid, nobody_uid());
    EXPECT_EQ(entry.st_gid, 12345U);
    EXPECT_EQ(state_of(scratch / "theirs"), file_state(0444, "trace"));
}

// The process's own descriptors, named through /proc, are written as they are open:
// standard output on a file gets the picture in place, and the names stay links.
TEST(OutputName, OwnDescriptorsAreWrittenWhereTheyPoint) {
    for (const std::string name : {"/proc/self/fd/1", "mine"}) {
        const ScratchFolder scratch;
        fs::create_symlink("/proc/self/fd/1", scratch / "mine");
        make_file(scratch / "out", 0640, "");
        const int out = ::open((scratch / "out").c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
        ASSERT_GE(out, 0);
        Command command({HOST, "--seed", SEED, "--speed", SPEED, "--snapshot", name});
        command.working_directory = scratch.path();
        command.stdout_stream = Stream::to(out);
        const Outcome outcome = run(command);
        ::close(out);
        EXPECT_EQ(outcome.status, 0) << name << ": " << describe(outcome);
        EXPECT_EQ(state_of(scratch / "out"), file_state(0640, "png")) << name;
        EXPECT_EQ(state_of(scratch / "mine"), "link -> /proc/self/fd/1") << name;
    }
}

}  // namespace
}  // namespace linetrail::testing
