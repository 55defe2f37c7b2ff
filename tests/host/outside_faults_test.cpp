// Faults from outside the program, by class, each run as a user would: limits and
// signals set by the shell, signals during the run and the commit, an X server that
// stops answering, a terminal that cannot draw.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <stdexcept>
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

using namespace std::chrono_literals;

const std::string HOST = LINETRAIL_HOST_EXE;

// `prefix; exec linetrail-host ARGS...` in bash, as a user's shell would run it.
Command in_shell(const std::string& prefix, const std::vector<std::string>& arguments) {
    std::string line = prefix;
    line.append("; exec ").append(shell_quoted(HOST));
    for (const std::string& argument : arguments) {
        line.append(" ").append(shell_quoted(argument));
    }
    return Command({"bash", "-c", line});
}

// ---------------------------------------------------------------------------------
// A file-size limit (ulimit -f) reached while writing: the run fails in one line and
// every target is as it was, with no temporary file left, whichever output reaches it.

struct LimitCase {
    std::string option;
    std::string role;  // as the message names it
};

void PrintTo(const LimitCase& limit, std::ostream* out) {
    *out << limit.option;
}

class FileSizeLimit : public ::testing::TestWithParam<LimitCase> {};

TEST_P(FileSizeLimit, FailsInOneLineLeavingEveryTargetAsItWas) {
    const LimitCase& limit = GetParam();
    const ScratchFolder scratch;
    const std::filesystem::path target = scratch.path() / "out";
    const std::filesystem::path other = scratch.path() / "other.png";
    {
        std::ofstream(target) << "old contents\n";
        std::ofstream(other) << "old snapshot\n";
    }
    // 1 KiB: less than any of the three outputs of a whole run.
    std::vector<std::string> arguments{"--seed", "5", "--display", "none", limit.option, "out"};
    if (limit.option != "--snapshot") {
        arguments.insert(arguments.end(), {"--snapshot", "other.png"});
    }
    Command command = in_shell("ulimit -f 1", arguments);
    command.working_directory = scratch.path();
    const Outcome outcome = run(command, 120s);

    EXPECT_EQ(outcome.signal, 0) << describe(outcome);
    EXPECT_EQ(outcome.status, 1) << describe(outcome);
    const std::vector<std::string> lines = lines_of(outcome.err);
    ASSERT_EQ(lines.size(), 1U) << describe(outcome);
    EXPECT_TRUE(lines[0].starts_with("linetrail-host: cannot write " + limit.role + " 'out'"))
        << lines[0];
    EXPECT_NE(lines[0].find("File too large"), std::string::npos) << lines[0];
    EXPECT_EQ(read_file(target), "old contents\n");
    EXPECT_EQ(read_file(other), "old snapshot\n");
    EXPECT_EQ(scratch.names(), (std::set<std::string>{"out", "other.png"}))
        << "a temporary file was left";
}

INSTANTIATE_TEST_SUITE_P(EveryOutput, FileSizeLimit,
                         ::testing::Values(LimitCase{"--trace", "trace"},
                                           LimitCase{"--snapshot", "snapshot"},
                                           LimitCase{"--record", "recording"}),
                         [](const auto& generated) { return generated.param.option.substr(2); });

// ---------------------------------------------------------------------------------
// A signal during the run, of any kind that ends a process, leaves every target as it
// was and no temporary file, on a file system that makes unnamed files (O_TMPFILE)
// and on one that makes none, where a temporary file needs a name: no temporary file
// has one while the run goes on.

struct RunSignalCase {
    bool unnamed_files;
    int signal_number;
    std::string name;
};

void PrintTo(const RunSignalCase& test, std::ostream* out) {
    *out << test.name;
}

class SignalDuringTheRun : public ::testing::TestWithParam<RunSignalCase> {};

TEST_P(SignalDuringTheRun, LeavesEveryTargetAsItWasAndNoTemporaryFile) {
    const RunSignalCase& test = GetParam();
    const ScratchFolder scratch;
    std::ofstream(scratch.path() / "r") << "old recording\n";
    // The trace goes to a FIFO nobody reads: once it is full, the run waits in the
    // middle, every output open.
    ASSERT_EQ(::mkfifo((scratch.path() / "fifo").c_str(), 0600), 0) << std::strerror(errno);
    const int reader = ::open((scratch.path() / "fifo").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0) << std::strerror(errno);
    const int room = ::fcntl(reader, F_GETPIPE_SZ);
    ASSERT_GT(room, 0);
    std::vector<std::string> arguments{"bash", "-c", "ulimit -c 0; exec \"$@\"", "bash"};
    if (!test.unnamed_files) {
        arguments.emplace_back(WITHOUT_UNNAMED_FILES_EXE);
    }
    arguments.insert(arguments.end(), {HOST, "--seed", "5", "--display", "none", "--record", "r",
                                       "--snapshot", "s", "--trace", "fifo"});
    Command command(arguments);
    command.working_directory = scratch.path();
    Child child(command);
    int waiting = 0;
    for (const auto until = std::chrono::steady_clock::now() + 60s;
         waiting < room && std::chrono::steady_clock::now() < until;
         std::this_thread::sleep_for(10ms)) {
        ASSERT_EQ(::ioctl(reader, FIONREAD, &waiting), 0);
        ASSERT_FALSE(child.wait(0ms).has_value()) << "the run ended on its own";
    }
    ASSERT_EQ(waiting, room) << "the run never filled the FIFO";
    EXPECT_EQ(scratch.names(), (std::set<std::string>{"r", "fifo"}))
        << "a temporary file has a name during the run";

    child.send_signal(test.signal_number);
    const auto outcome = child.wait(30s);
    ::close(reader);
    ASSERT_TRUE(outcome.has_value()) << "still running after the signal";
    EXPECT_EQ(outcome->signal, test.signal_number) << describe(*outcome);
    EXPECT_EQ(read_file(scratch.path() / "r"), "old recording\n");
    EXPECT_EQ(scratch.names(), (std::set<std::string>{"r", "fifo"})) << "a temporary file was left";
}

std::vector<RunSignalCase> run_signal_cases() {
    const std::pair<int, std::string> signals[] = {
        {SIGHUP, "HUP"},       {SIGINT, "INT"},   {SIGQUIT, "QUIT"},   {SIGUSR1, "USR1"},
        {SIGUSR2, "USR2"},     {SIGALRM, "ALRM"}, {SIGTERM, "TERM"},   {SIGXCPU, "XCPU"},
        {SIGVTALRM, "VTALRM"}, {SIGPROF, "PROF"}, {SIGRTMIN, "RTMIN"}, {SIGRTMAX, "RTMAX"},
    };
    std::vector<RunSignalCase> cases;
    for (const bool unnamed : {true, false}) {
        for (const auto& [number, name] : signals) {
            cases.push_back(
                {unnamed, number, (unnamed ? "unnamed_files_" : "no_unnamed_files_") + name});
        }
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalDuringTheRun, ::testing::ValuesIn(run_signal_cases()),
                         [](const auto& generated) { return generated.param.name; });

// ---------------------------------------------------------------------------------
// A signal the user set to be ignored (nohup, trap "" HUP) stays ignored, in every
// display and mode; one not ignored still ends the run.

enum class Mode : std::uint8_t { TerminalRun, TerminalSaver, WindowRun, RootSaver };

struct IgnoredCase {
    Mode mode;
    int signal_number;
    std::string name;
};

void PrintTo(const IgnoredCase& ignored, std::ostream* out) {
    *out << ignored.name;
}

std::string case_name(const IgnoredCase& ignored) {
    switch (ignored.mode) {
        case Mode::TerminalRun:
            return "terminal_run_" + ignored.name;
        case Mode::TerminalSaver:
            return "terminal_saver_" + ignored.name;
        case Mode::WindowRun:
            return "window_run_" + ignored.name;
        case Mode::RootSaver:
            return "root_saver_" + ignored.name;
    }
    return ignored.name;
}

class IgnoredSignal : public ::testing::TestWithParam<IgnoredCase> {};

TEST_P(IgnoredSignal, StaysIgnoredInEveryDisplayAndMode) {
    const IgnoredCase& test = GetParam();
    const bool saver = test.mode == Mode::TerminalSaver || test.mode == Mode::RootSaver;
    const bool x = test.mode == Mode::WindowRun || test.mode == Mode::RootSaver;
    std::optional<XServer> server;
    std::optional<PseudoTerminal> terminal;
    std::vector<std::string> arguments;
    switch (test.mode) {
        case Mode::TerminalRun:
            arguments = {"--seed", "3", "--display", "terminal", "--speed", "1500"};
            break;
        case Mode::TerminalSaver:
            arguments = {"--screensaver", "--display", "terminal", "--speed",
                         "max",           "--pause",   "0.2"};
            break;
        case Mode::WindowRun:
            arguments = {"--seed",  "3",    "--display",       "window",
                         "--speed", "1500", "--exit-when-done"};
            break;
        case Mode::RootSaver:
            arguments = {"--screensaver", "--root", "--speed", "max", "--pause", "0.2"};
            break;
    }
    std::string trap("trap '' ");
    trap.append(test.name);
    Command command = in_shell(trap, arguments);
    if (x) {
        server.emplace(320, 240);
        command.set_environment = {server->display_variable()};
    } else {
        terminal.emplace();
        command.stdin_stream = Stream::to(terminal->terminal());
        command.stdout_stream = Stream::to(terminal->terminal());
        command.set_environment = {"TERM=xterm-256color"};
        command.unset_environment = {"DISPLAY"};
    }
    Child child(command);
    // Signals while the run shows, and (for a single run) until it ends.
    for (int i = 0; i < 8; ++i) {
        std::this_thread::sleep_for(100ms);
        if (!child.send_signal(test.signal_number)) {
            break;
        }
    }
    if (saver) {
        EXPECT_FALSE(child.wait(300ms).has_value())
            << "the screensaver ended on an ignored " << test.name;
        child.send_signal(SIGTERM);
        const auto outcome = child.wait(60s);
        ASSERT_TRUE(outcome.has_value()) << "SIGTERM did not end the screensaver";
        EXPECT_EQ(outcome->signal, SIGTERM) << describe(*outcome);
    } else {
        const auto outcome = child.wait(120s);
        ASSERT_TRUE(outcome.has_value()) << "the run did not end";
        EXPECT_EQ(outcome->status, 0) << describe(*outcome);
        EXPECT_EQ(outcome->err, "") << describe(*outcome);
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, IgnoredSignal,
                         ::testing::Values(IgnoredCase{Mode::TerminalRun, SIGHUP, "HUP"},
                                           IgnoredCase{Mode::TerminalRun, SIGINT, "INT"},
                                           IgnoredCase{Mode::TerminalSaver, SIGHUP, "HUP"},
                                           IgnoredCase{Mode::TerminalSaver, SIGINT, "INT"},
                                           IgnoredCase{Mode::WindowRun, SIGHUP, "HUP"},
                                           IgnoredCase{Mode::RootSaver, SIGHUP, "HUP"},
                                           IgnoredCase{Mode::RootSaver, SIGINT, "INT"}),
                         [](const auto& generated) { return case_name(generated.param); });

// ---------------------------------------------------------------------------------
// Ending never waits on an X server: a stopped server does not hold the screensaver
// back from SIGTERM or SIGINT.

class StoppedServer : public ::testing::TestWithParam<int> {};

TEST_P(StoppedServer, DoesNotHoldBackTheEnd) {
    XServer server(320, 240);
    Command command({HOST, "--screensaver", "--root", "--speed", "max", "--pause", "0"});
    command.set_environment = {server.display_variable()};
    Child child(command);
    std::this_thread::sleep_for(500ms);
    ASSERT_FALSE(child.wait(0ms).has_value()) << "the screensaver did not start";
    ASSERT_TRUE(server.send_signal(SIGSTOP));
    // Long enough for the saver to fill the connection and wait on the server.
    std::this_thread::sleep_for(500ms);
    child.send_signal(GetParam());
    const auto outcome = child.wait(30s);
    server.send_signal(SIGCONT);
    ASSERT_TRUE(outcome.has_value()) << "the screensaver waited for its stopped X server";
    EXPECT_EQ(outcome->signal, GetParam()) << describe(*outcome);
}

INSTANTIATE_TEST_SUITE_P(Signals, StoppedServer, ::testing::Values(SIGTERM, SIGINT),
                         [](const auto& generated) {
                             return generated.param == SIGTERM ? std::string("TERM")
                                                               : std::string("INT");
                         });

// ---------------------------------------------------------------------------------
// A terminal screensaver on a terminal that cannot draw in place refuses in one line.

class DumbTerminal : public ::testing::TestWithParam<std::optional<std::string>> {};

TEST_P(DumbTerminal, RefusesInOneLine) {
    PseudoTerminal terminal;
    Command command({HOST, "--screensaver", "--display", "terminal"});
    command.stdin_stream = Stream::to(terminal.terminal());
    command.stdout_stream = Stream::to(terminal.terminal());
    command.unset_environment = {"TERM", "DISPLAY"};
    if (GetParam()) {
        command.set_environment = {"TERM=" + *GetParam()};
    }
    const Outcome outcome = run(command, 60s);
    EXPECT_EQ(outcome.status, 1) << describe(outcome);
    const std::vector<std::string> lines = lines_of(outcome.err);
    ASSERT_EQ(lines.size(), 1U) << describe(outcome);
    EXPECT_TRUE(lines[0].starts_with("linetrail-host: ")) << lines[0];
    EXPECT_NE(lines[0].find("TERM"), std::string::npos) << lines[0];
}

INSTANTIATE_TEST_SUITE_P(Terms, DumbTerminal,
                         ::testing::Values(std::optional<std::string>("dumb"),
                                           std::optional<std::string>(""), std::nullopt),
                         [](const auto& generated) {
                             return !generated.param           ? std::string("unset")
                                    : generated.param->empty() ? std::string("empty")
                                                               : *generated.param;
                         });

// ---------------------------------------------------------------------------------
// An output name means what the kernel makes of it: any name for a descriptor the
// process has is that descriptor as the shell opened it, and a terminal is a terminal
// whatever it is called.

class OwnDescriptorName : public ::testing::TestWithParam<std::string> {};

// `>> log` asks for log's earlier lines to be kept, by any name of descriptor 1.
TEST_P(OwnDescriptorName, IsTheDescriptorAsTheShellOpenedIt) {
    const ScratchFolder scratch;
    { std::ofstream(scratch.path() / "log") << "earlier line\n"; }
    Command command({"bash", "-c",
                     "exec " + shell_quoted(HOST) + " --seed 6 --display none --trace " +
                         GetParam() + " >>log"});
    command.working_directory = scratch.path();
    const Outcome outcome = run(command, 60s);
    ASSERT_EQ(outcome.status, 0) << describe(outcome);
    const std::string log = read_file(scratch.path() / "log");
    EXPECT_TRUE(log.starts_with("earlier line\nmove_to ")) << log.substr(0, 80);
    EXPECT_EQ(lines_of(log).size(), 1U + 2U * (150U * 15U + 149U * 15U));
}

INSTANTIATE_TEST_SUITE_P(Names, OwnDescriptorName,
                         ::testing::Values("-", "/dev/stdout", "/dev/fd/1", "/proc/self/fd/1",
                                           "/proc/thread-self/fd/1", "/proc/$$/fd/1"),
                         [](const auto& generated) {
                             std::string name;
                             for (const char c : generated.param) {
                                 name.push_back(
                                     std::isalnum(static_cast<unsigned char>(c)) != 0 ? c : '_');
                             }
                             return name;
                         });

struct TerminalName {
    std::string label;
    std::string name;  // "PTS" stands for the terminal's own name, /dev/pts/N
};

void PrintTo(const TerminalName& name, std::ostream* out) {
    *out << name.label;
}

class TerminalOutputName : public ::testing::TestWithParam<TerminalName> {};

// Run with the terminal as its controlling terminal, so /dev/tty leads to it.
Outcome run_on_terminal(PseudoTerminal& terminal, const std::string& arguments) {
    Command command({"setsid", "--ctty", "--wait", "bash", "-c",
                     "exec " + shell_quoted(HOST) + " " + arguments});
    command.stdin_stream = Stream::to(terminal.terminal());
    command.stdout_stream = Stream::to(terminal.terminal());
    command.set_environment = {"TERM=xterm-256color"};
    command.unset_environment = {"DISPLAY"};
    return run(command, 120s);
}

std::string terminal_name(const PseudoTerminal& terminal, const std::string& name) {
    const char* own = ::ttyname(terminal.terminal());
    return name == "PTS" && own != nullptr ? std::string(own) : name;
}

// A picture's bytes onto a terminal would show as garbage: refused in one line,
// before anything is written, by any name of the terminal.
TEST_P(TerminalOutputName, TakesNoPictureAndNoTraceUnderTheDisplay) {
    for (const auto& [option, format] : {std::pair{"--record", "GIF"}, {"--snapshot", "PNG"}}) {
        SCOPED_TRACE(option);
        PseudoTerminal terminal;
        const std::string name = terminal_name(terminal, GetParam().name);
        const Outcome outcome = run_on_terminal(
            terminal, "--seed 1 --display none --speed max " + std::string(option) + " " + name);
        EXPECT_EQ(outcome.status, 2) << describe(outcome);
        const std::vector<std::string> lines = lines_of(outcome.err);
        ASSERT_EQ(lines.size(), 1U) << describe(outcome);
        EXPECT_NE(lines[0].find(std::string("will not write a ") + format + " onto a terminal"),
                  std::string::npos)
            << lines[0];
        const std::string shown = terminal.take_received();
        EXPECT_EQ(shown.find(format), std::string::npos) << "the picture reached the terminal";
    }
    {
        // The trace onto the terminal the display would draw on: refused with the
        // terminal display asked for, and taking its place otherwise.
        PseudoTerminal terminal;
        const std::string name = terminal_name(terminal, GetParam().name);
        const Outcome refused =
            run_on_terminal(terminal, "--seed 1 --display terminal --trace " + name);
        EXPECT_EQ(refused.status, 2) << describe(refused);
        EXPECT_EQ(lines_of(refused.err).size(), 1U) << describe(refused);
        PseudoTerminal plain;
        const std::string plain_name = terminal_name(plain, GetParam().name);
        const Outcome traced = run_on_terminal(plain, "--seed 1 --trace " + plain_name);
        EXPECT_EQ(traced.status, 0) << describe(traced);
        const std::string shown = plain.close_and_take_all();
        EXPECT_NE(shown.find("move_to "), std::string::npos);
        EXPECT_EQ(shown.find('\x1b'), std::string::npos) << "the display drew under the trace";
    }
}

INSTANTIATE_TEST_SUITE_P(Names, TerminalOutputName,
                         ::testing::Values(TerminalName{"dash", "-"},
                                           TerminalName{"dev_stdout", "/dev/stdout"},
                                           TerminalName{"dev_fd_1", "/dev/fd/1"},
                                           TerminalName{"dev_tty", "/dev/tty"},
                                           TerminalName{"dev_pts_n", "PTS"}),
                         [](const auto& generated) { return generated.param.label; });

// ---------------------------------------------------------------------------------
// Every X fault is one line of ours: a window destroyed under the run, an X server
// that goes away, one that refuses the connection. Never Xlib's own report.

enum class XFault : std::uint8_t { WindowDestroyed, ServerGoneFromSaver, ServerGoneFromWindowRun };

struct XFaultCase {
    XFault fault;
    std::string name;
    std::string expected;  // in the one line
};

void PrintTo(const XFaultCase& test, std::ostream* out) {
    *out << test.name;
}

class XServerFault : public ::testing::TestWithParam<XFaultCase> {};

TEST_P(XServerFault, IsOneLineOfOurs) {
    const XFaultCase& test = GetParam();
    XServer server(320, 240);
    std::optional<unsigned long> window;
    Command command;
    switch (test.fault) {
        case XFault::WindowDestroyed:
            window = server.create_window(200, 150);
            command = Command({HOST, "--screensaver", "--window-id", std::to_string(*window),
                               "--speed", "max", "--pause", "0"});
            break;
        case XFault::ServerGoneFromSaver:
            command = Command({HOST, "--screensaver", "--root", "--speed", "max"});
            break;
        case XFault::ServerGoneFromWindowRun:
            command = Command({HOST, "--seed", "2", "--display", "window", "--speed", "100"});
            break;
    }
    command.set_environment = {server.display_variable()};
    Child child(command);
    std::this_thread::sleep_for(1s);
    ASSERT_FALSE(child.wait(0ms).has_value()) << "the run did not start";
    if (window) {
        server.destroy(*window);
    } else {
        server.kill_server();
    }
    const auto outcome = child.wait(60s);
    ASSERT_TRUE(outcome.has_value()) << "the run went on without its window";
    EXPECT_EQ(outcome->status, 1) << describe(*outcome);
    const std::vector<std::string> lines = lines_of(outcome->err);
    ASSERT_EQ(lines.size(), 1U) << describe(*outcome);
    EXPECT_TRUE(lines[0].starts_with("linetrail-host: ")) << lines[0];
    EXPECT_NE(lines[0].find(test.expected), std::string::npos) << lines[0];
}

INSTANTIATE_TEST_SUITE_P(
    Faults, XServerFault,
    ::testing::Values(XFaultCase{XFault::WindowDestroyed, "window_destroyed", "went away"},
                      XFaultCase{XFault::ServerGoneFromSaver, "server_gone_from_saver",
                                 "lost the connection to the X server ':"},
                      XFaultCase{XFault::ServerGoneFromWindowRun, "server_gone_from_window_run",
                                 "lost the connection to the X server ':"}),
    [](const auto& generated) { return generated.param.name; });

// A server that refuses the connection: Xlib's words for it, in our one line, and
// no line that says there is no window system.
TEST(XServerRefusal, IsOneLineOfOursInEveryWindowDisplay) {
    const ScratchFolder scratch;
    const std::filesystem::path cookies = scratch.path() / "cookies";
    ASSERT_EQ(run(Command({"xauth", "-f", cookies.string(), "add", ":0", "MIT-MAGIC-COOKIE-1",
                           "00112233445566778899aabbccddeeff"}),
                  60s)
                  .status,
              0);
    std::array<int, 2> ends{};
    ASSERT_EQ(::pipe2(ends.data(), O_CLOEXEC), 0);
    Command xvfb({"Xvfb", "-displayfd", "1", "-nolisten", "tcp", "-auth", cookies.string(),
                  "-screen", "0", "320x240x24"});
    xvfb.stdout_stream = Stream::to(ends[1]);
    Child server(xvfb);
    ::close(ends[1]);
    std::string number;
    for (char c = 0; ::read(ends[0], &c, 1) == 1 && c != '\n';) {
        number.push_back(c);
    }
    ::close(ends[0]);
    ASSERT_FALSE(number.empty()) << "Xvfb named no display";
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"--seed", "1", "--display", "window"},
          std::vector<std::string>{"--screensaver", "--root"}}) {
        SCOPED_TRACE(arguments.front());
        std::vector<std::string> words{HOST};
        words.insert(words.end(), arguments.begin(), arguments.end());
        Command command(words);
        command.set_environment = {"DISPLAY=:" + number,
                                   "XAUTHORITY=" + (scratch.path() / "none").string()};
        const Outcome outcome = run(command, 60s);
        EXPECT_EQ(outcome.status, 1) << describe(outcome);
        const std::vector<std::string> lines = lines_of(outcome.err);
        ASSERT_EQ(lines.size(), 1U) << describe(outcome);
        EXPECT_TRUE(lines[0].starts_with("linetrail-host: ")) << lines[0];
        EXPECT_NE(lines[0].find(":" + number), std::string::npos) << lines[0];
        EXPECT_EQ(lines[0].find("no window system"), std::string::npos) << lines[0];
        EXPECT_EQ(outcome.err.find("\n\n"), std::string::npos) << describe(outcome);
    }
    server.send_signal(SIGTERM);
    (void)server.wait(10s);
}

}  // namespace
}  // namespace linetrail::testing
