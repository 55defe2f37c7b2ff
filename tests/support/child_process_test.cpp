// The child-process runner, on small shell programs whose behaviour is known.
#include "child_process.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <string>
#include <system_error>
#include <thread>

#include "pseudo_terminal.h"
#include "scratch_folder.h"
#include "text.h"

namespace linetrail::testing {
namespace {

using namespace std::chrono_literals;

Command shell(const std::string& script) {
    return Command({"sh", "-c", script, "sh"});
}

// Whether the process is alive: a killed one may stay a zombie for a while, until
// whoever inherited it reaps it.
bool running(pid_t pid) {
    const std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
    const std::size_t name_end = stat.rfind(')');
    return name_end != std::string::npos && name_end + 2 < stat.size() &&
           stat[name_end + 2] != 'Z' && stat[name_end + 2] != 'X';
}

TEST(ChildProcess, KeepsOutputErrorAndStatusApartAndPassesArgumentsVerbatim) {
    Command command = shell(R"(printf '%s|' "$@"; echo oops >&2; exit 3)");
    command.arguments.insert(command.arguments.end(), {"two words", "it's", "", "*"});
    const Outcome outcome = run(command);
    EXPECT_EQ(outcome.status, 3);
    EXPECT_EQ(outcome.signal, 0);
    EXPECT_FALSE(outcome.timed_out);
    EXPECT_EQ(outcome.out, "two words|it's||*|");
    EXPECT_EQ(outcome.err, "oops\n");
}

TEST(ChildProcess, FeedsInputLargerThanAPipeWhileReadingOutput) {
    std::string input(1 << 20, 'x');
    input[12345] = '\0';
    input.back() = '\n';
    Command command({"cat"});
    command.input = input;
    const Outcome outcome = run(command);
    EXPECT_EQ(outcome.status, 0) << describe(outcome);
    EXPECT_TRUE(outcome.out == input) << "got " << outcome.out.size() << " bytes";
}

TEST(ChildProcess, StandardInputIsEmptyUnlessGiven) {
    EXPECT_EQ(run(Command({"wc", "-c"})).out, "0\n");
}

TEST(ChildProcess, ReportsTheSignalThatEndedIt) {
    const Outcome outcome = run(shell("kill -TERM $$"));
    EXPECT_EQ(outcome.signal, SIGTERM);
    EXPECT_EQ(outcome.status, 128 + SIGTERM);
}

TEST(ChildProcess, TimeOutKillsTheWholeGroupPromptly) {
    const ScratchFolder scratch;
    const auto started = std::chrono::steady_clock::now();
    // The background sleep holds the output pipe too: only killing the group ends it.
    const Outcome outcome =
        run(shell("sleep 60 & echo $! > " + shell_quoted((scratch / "pid").string()) +
                  "; echo started; sleep 60"),
            500ms);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
    EXPECT_TRUE(outcome.timed_out);
    EXPECT_EQ(outcome.signal, SIGKILL);
    EXPECT_EQ(outcome.out, "started\n");
    const pid_t grandchild = std::stoi(read_file(scratch / "pid"));
    for (int i = 0; i < 100 && running(grandchild); ++i) {
        std::this_thread::sleep_for(20ms);
    }
    EXPECT_FALSE(running(grandchild)) << "the background process outlived the timeout";
}

TEST(ChildProcess, WaitGivesNothingWhileRunningAndTheOutcomeOnceEnded) {
    Child child(shell("exec sleep 30"));
    EXPECT_FALSE(child.wait(100ms));
    EXPECT_TRUE(child.send_signal(SIGINT));
    const std::optional<Outcome> outcome = child.wait(10s);
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->signal, SIGINT);
    EXPECT_FALSE(child.send_signal(SIGINT)) << "a signal for a child already reaped";
}

TEST(ChildProcess, EnvironmentIsOursChangedAsAskedOrExactlyWhatIsGiven) {
    ::setenv("LINETRAIL_SUPPORT_KEPT", "kept", 1);
    ::setenv("LINETRAIL_SUPPORT_GONE", "gone", 1);
    Command command({"env"});
    command.unset_environment = {"LINETRAIL_SUPPORT_GONE"};
    command.set_environment = {"LINETRAIL_SUPPORT_KEPT=replaced", "LINETRAIL_SUPPORT_NEW=a=b"};
    const std::vector<std::string> changed = lines_of(run(command).out);
    EXPECT_NE(std::find(changed.begin(), changed.end(), "LINETRAIL_SUPPORT_KEPT=replaced"),
              changed.end());
    EXPECT_NE(std::find(changed.begin(), changed.end(), "LINETRAIL_SUPPORT_NEW=a=b"),
              changed.end());
    EXPECT_EQ(
        std::count_if(changed.begin(), changed.end(),
                      [](const std::string& e) { return e.starts_with("LINETRAIL_SUPPORT_"); }),
        2);
    EXPECT_NE(std::find(changed.begin(), changed.end(), "PATH=" + std::string(::getenv("PATH"))),
              changed.end());

    command.environment = {"ONLY=this", "=", "NOEQUALS"};
    EXPECT_EQ(run(command).out, "ONLY=this\n=\nNOEQUALS\n") << "not passed as they are";
}

TEST(ChildProcess, StreamsCanBeClosedNullOrADescriptorOfOurs) {
    // The answers go to descriptor 9, redirected only for the echo, after each probe.
    const std::string probe =
        "for fd in 0 1 2; do if [ -t $fd ]; then s=tty; "
        "elif [ -e /proc/self/fd/$fd ]; then s=open; else s=closed; fi; "
        "echo \"$fd $s\" >&9; done";
    const ScratchFolder scratch;
    const PseudoTerminal terminal;
    const struct {
        const char* name = "";
        Stream in;
        Stream out;
        Stream err;
        const char* expected = "";
    } cases[] = {
        {"standard", {}, {}, {}, "0 open\n1 open\n2 open\n"},
        {"closed", Stream::closed(), Stream::closed(), Stream::closed(),
         "0 closed\n1 closed\n2 closed\n"},
        {"null and terminal", Stream::null(), Stream::to(terminal.terminal()), Stream::null(),
         "0 open\n1 tty\n2 open\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string answers = (scratch / c.name).string();
        Command command = shell("exec 9> " + shell_quoted(answers) + "; " + probe);
        command.stdin_stream = c.in;
        command.stdout_stream = c.out;
        command.stderr_stream = c.err;
        const Outcome outcome = run(command);
        EXPECT_EQ(outcome.status, 0) << describe(outcome);
        EXPECT_EQ(read_file(answers), c.expected);
    }
}

TEST(ChildProcess, ClosingOutputAfterSomeLinesIsWhatHeadDoes) {
    Command command({"yes"});
    command.stdout_lines_before_close = 3;
    const Outcome killed = run(command);
    EXPECT_EQ(killed.signal, SIGPIPE);
    EXPECT_GE(lines_of(killed.out).size(), 3U);

    command.ignore_sigpipe = true;
    const Outcome ignored = run(command);
    EXPECT_EQ(ignored.signal, 0);
    EXPECT_NE(ignored.status, 0) << "yes went on past a closed pipe";

    command.stdout_lines_before_close = 0;
    EXPECT_EQ(run(command).out, "");

    // Closed before the child starts: even a first write that a pipe's buffer would
    // hold finds no reader, however late this process gets to run after the fork.
    Command first = shell("printf x; echo \"status $?\" >&2");
    first.stdout_lines_before_close = 0;
    first.ignore_sigpipe = true;
    for (int attempt = 0; attempt < 20; ++attempt) {
        const Outcome outcome = run(first);
        ASSERT_EQ(outcome.err.find("status 0"), std::string::npos) << outcome.err;
        ASSERT_NE(outcome.err.find("status "), std::string::npos) << outcome.err;
    }
}

TEST(ChildProcess, RunsInTheWorkingDirectoryWithTheFileSizeLimit) {
    const ScratchFolder scratch;
    Command command = shell("pwd; head -c 1000 /dev/zero > big");
    command.working_directory = scratch.path();
    command.file_size_limit = 200;
    const Outcome outcome = run(command);
    EXPECT_EQ(outcome.out, scratch.path().string() + "\n");
    EXPECT_NE(outcome.status, 0);
    EXPECT_EQ(std::filesystem::file_size(scratch / "big"), 200U);
}

TEST(ChildProcess, AProgramThatCannotStartThrows) {
    const ScratchFolder scratch;
    write_file(scratch / "not-executable", "#!/bin/sh\n");
    for (const std::string& program :
         {std::string("linetrail-no-such-program"), (scratch / "missing").string(),
          (scratch / "not-executable").string()}) {
        EXPECT_THROW((void)run(Command({program})), std::system_error) << program;
    }
    Command elsewhere({"true"});
    elsewhere.working_directory = scratch / "missing";
    EXPECT_THROW((void)run(elsewhere), std::system_error);
}

}  // namespace
}  // namespace linetrail::testing
