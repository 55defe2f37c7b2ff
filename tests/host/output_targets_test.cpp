// linetrail-host's outputs run for real against every kind of name a shell user may
// give: links, devices, FIFOs, its own descriptors, long names, files of other users
// and modes, full file systems, closed streams, terminals and pipes that end early,
// and resource limits. Each case checks the status, the one message line, and the
// kind, mode and exact bytes of every name involved afterwards.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <ostream>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "pseudo_terminal.h"
#include "scratch_folder.h"
#include "text.h"
#include "x_server.h"

namespace linetrail::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::string HOST = LINETRAIL_HOST_EXE;
const std::string OLD = "an earlier file\n";
constexpr const char* SEED = "5";
// Fast enough for a sanitizer build: a recording of few frames (a display would pace
// the run to it; without one it only sets the recording's frame rate).
constexpr const char* SPEED = "1000000";

// The bytes a clean run writes for one output (--trace, --snapshot or --record), made
// once each.
const std::string& reference(const std::string& option) {
    static std::map<std::string, std::string> made;
    if (!made.contains(option)) {
        const ScratchFolder scratch;
        Command command({HOST, "--seed", SEED, "--speed", SPEED, option, "out"});
        command.working_directory = scratch.path();
        const Outcome outcome = run(command);
        EXPECT_EQ(outcome.status, 0) << describe(outcome);
        made[option] = read_file(scratch / "out");
    }
    return made[option];
}

std::string octal(mode_t mode) {
    std::array<char, 8> text{};
    (void)std::snprintf(text.data(), text.size(), "%04o", static_cast<unsigned>(mode & 07777U));
    return text.data();
}

mode_t new_file_mode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666U & ~mask;
}

// What is at a name, as one line: "absent", "link -> target", "fifo", "character
// device", "folder", or "file MODE = trace|png|gif|old|N bytes".
std::string state_of(const fs::path& path) {
    struct stat entry {};
    if (::lstat(path.c_str(), &entry) != 0) {
        return "absent";
    }
    if (S_ISLNK(entry.st_mode)) {
        return "link -> " + fs::read_symlink(path).string();
    }
    if (S_ISFIFO(entry.st_mode)) {
        return "fifo";
    }
    if (S_ISCHR(entry.st_mode)) {
        return "character device";
    }
    if (S_ISDIR(entry.st_mode)) {
        return "folder";
    }
    const std::string bytes = read_file(path);
    const std::string what =
        bytes == OLD                                                       ? "old"
        : bytes.starts_with("move_to ") && bytes == reference("--trace")   ? "trace"
        : bytes.starts_with("\x89PNG") && bytes == reference("--snapshot") ? "png"
        : bytes.starts_with("GIF89a") && bytes == reference("--record")
            ? "gif"
            : std::to_string(bytes.size()) + " bytes";
    return "file " + octal(entry.st_mode) + " = " + what;
}

std::string file_state(mode_t mode, const std::string& what) {
    return "file " + octal(mode) + " = " + what;
}

void make_file(const fs::path& path, mode_t mode, const std::string& contents = OLD) {
    write_file(path, contents);
    fs::permissions(path, static_cast<fs::perms>(mode));
}

bool running_as_root() {
    return ::geteuid() == 0;
}

// Runs the command as `nobody` (when root), as a user for whom permissions count.
std::vector<std::string> as_unprivileged(std::vector<std::string> arguments) {
    if (!running_as_root()) {
        return arguments;
    }
    arguments.insert(arguments.begin(),
                     {"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"});
    return arguments;
}

uid_t nobody_uid() {
    const passwd* entry = ::getpwnam("nobody");
    return entry != nullptr ? entry->pw_uid : 65534;
}

// ---------------------------------------------------------------------------------
// What each kind of name means.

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

// The folder the cases work in: the scratch folder itself, and "open", which anyone
// may write, for the cases run as another user.
void prepare_folders(const ScratchFolder& scratch) {
    fs::create_directory(scratch / "open");
    fs::permissions(scratch.path(), static_cast<fs::perms>(0755));
    fs::permissions(scratch / "open", static_cast<fs::perms>(0777));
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

// ---------------------------------------------------------------------------------
// All outputs of a run are one transaction.

// A private mount namespace, where a test may mount a small tmpfs or hide /dev; the
// reason it cannot be had here, if it cannot.
std::string namespace_unavailable() {
    const Outcome probe = run(Command(
        {"unshare", "-rm", "sh", "-c", "mount -t tmpfs -o size=16k none /mnt && umount /mnt"}));
    return probe.status == 0 ? std::string{} : "no private mount namespace here: " + probe.err;
}

// Runs the host in a private mount namespace: `setup` (shell) runs there first, then
// the host with `arguments` in `folder`; afterwards the folder's contents are copied
// back to `kept` with their modes, since a tmpfs there vanishes with the namespace.
Outcome run_in_namespace(const ScratchFolder& scratch, const std::string& setup,
                         const std::vector<std::string>& arguments) {
    std::string script = setup +
                         " && cd \"$1\" && shift 2 && \"$@\"; status=$?; cd / && "
                         "mkdir -p \"$0/kept\" && cp -a \"$0/run/.\" \"$0/kept/\"; "
                         "exit $status";
    std::vector<std::string> command = {
        "unshare", "-rm", "sh", "-c", script, scratch.path().string(), (scratch / "run").string(),
        "--"};
    command.insert(command.end(), arguments.begin(), arguments.end());
    fs::create_directory(scratch / "run");
    return run(Command(command));
}

// A recording of the whole run at `speed`, made without any limit, to compare with.
std::string unlimited_recording(const std::string& speed) {
    const ScratchFolder scratch;
    Command command({HOST, "--seed", SEED, "--speed", speed, "--record", "r"});
    command.working_directory = scratch.path();
    EXPECT_EQ(run(command).status, 0);
    return read_file(scratch / "r");
}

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

// Ended by a signal at any moment, a run leaves either every file of the finished run
// or every earlier file: never some of each, never a temporary file.
TEST(OutputTransaction, ASignalAtAnyMomentCommitsAllOrNothing) {
    // Signals spread over the whole of a run as long as an undisturbed one, and a
    // little beyond: the run itself, the encoding, the commit, and after it.
    const ScratchFolder timing;
    Command timed({HOST, "--seed", SEED, "--speed", SPEED, "--trace", "t", "--record", "r",
                   "--snapshot", "s"});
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
        Command command({HOST, "--seed", SEED, "--speed", SPEED, "--trace", "t", "--record", "r",
                         "--snapshot", "s"});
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

// ---------------------------------------------------------------------------------
// Standard output: closed, a terminal, a pipe that ends early.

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

// ---------------------------------------------------------------------------------
// The recorder under resource limits.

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

// ---------------------------------------------------------------------------------
// A finished run's files are in place before a kept window waits to be closed.

TEST(KeptWindow, ItsFilesAreInPlaceBeforeItIsClosed) {
    for (const bool lose_server : {false, true}) {
        XServer x(800, 600);
        const ScratchFolder scratch;
        make_file(scratch / "t", 0600);
        Command command({HOST, "--seed", SEED, "--speed", SPEED, "--display", "window", "--trace",
                         "t", "--snapshot", "s"});
        command.working_directory = scratch.path();
        command.set_environment = {x.display_variable()};
        Child host(command);
        // The window stays until it is closed; the files must be there meanwhile.
        const auto give_up = std::chrono::steady_clock::now() + 60s;
        while (state_of(scratch / "s") == "absent" && std::chrono::steady_clock::now() < give_up) {
            std::this_thread::sleep_for(20ms);
        }
        EXPECT_FALSE(host.wait(200ms)) << "the window was not kept";
        if (lose_server) {
            x.kill_server();
        } else {
            host.send_signal(SIGTERM);
        }
        const std::optional<Outcome> outcome = host.wait(30s);
        ASSERT_TRUE(outcome) << "the host outlived its window";
        if (!lose_server) {
            EXPECT_EQ(outcome->status, 128 + SIGTERM) << describe(*outcome);
        }
        const char* label = lose_server ? "X server gone" : "SIGTERM";
        EXPECT_EQ(state_of(scratch / "t"), file_state(0600, "trace")) << label;
        EXPECT_EQ(state_of(scratch / "s"), "file " + octal(new_file_mode()) + " = png") << label;
        EXPECT_EQ(scratch.names(), (std::set<std::string>{"t", "s"})) << label;
    }
}

}  // namespace
}  // namespace linetrail::testing
