// The installed hack under Debian's own xscreensaver, as a person would set it up:
// installed with cmake --install (the hack in xscreensaver's hack folder), named in
// ~/.xscreensaver's programs, xscreensaver running as an ordinary user (it refuses
// root) on an X server of its own, activated and deactivated with xscreensaver-command.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "demo_run.h"
#include "machine_needs.h"
#include "picture_rules.h"
#include "scratch_folder.h"
#include "x_server.h"

namespace linetrail::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* TEST_USER = "linetrail-test";
constexpr std::uint64_t ANIMATIONS = 37;

// The processes whose command line starts with `program`.
std::vector<pid_t> processes_of(const std::string& program) {
    std::vector<pid_t> pids;
    // Processes come and go while the folder is read: errors only mean "gone".
    std::error_code error;
    for (fs::directory_iterator entry(fs::path("/proc"), error), end; !error && entry != end;
         entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        const std::string command = read_file(entry->path() / "cmdline");
        if (command.starts_with(program + '\0')) {
            pids.push_back(static_cast<pid_t>(std::stol(name)));
        }
    }
    return pids;
}

class Xscreensaver : public ::testing::Test {
  protected:
    void SetUp() override {
        if (const std::string missing =
                missing_from_machine({{"Xvfb", "xvfb"},
                                      {"xscreensaver", "xscreensaver"},
                                      {"xscreensaver-command", "xscreensaver"}});
            !missing.empty()) {
            GTEST_FAIL() << missing;
        }
        // xscreensaver will not run as root: as root, become an ordinary user for it.
        if (::geteuid() == 0) {
            if (::getpwnam(TEST_USER) == nullptr &&
                run(Command({"useradd", "--system", "--no-create-home", "--shell",
                             "/usr/sbin/nologin", TEST_USER}))
                        .status != 0) {
                GTEST_SKIP() << "running as root, and no user " << TEST_USER
                             << " could be made for xscreensaver";
            }
            as_user_ = {"runuser", "-u", TEST_USER, "--"};
            const passwd* user = ::getpwnam(TEST_USER);
            ASSERT_NE(user, nullptr);
            ASSERT_EQ(::chown(home_.path().c_str(), user->pw_uid, user->pw_gid), 0);
        }
        // The hack as installed.
        const auto installed = run(Command({LINETRAIL_CMAKE, "--install", LINETRAIL_BUILD_DIR,
                                            "--prefix", (home_ / "prefix").string()}));
        ASSERT_EQ(installed.status, 0) << describe(installed);
        hack_ = (home_ / "prefix" / LINETRAIL_SAVER_DIR / "linetrail-saver").string();
        ASSERT_TRUE(fs::is_symlink(hack_));
        ::chmod((home_ / "prefix").c_str(), 0755);
        if (!as_user_.empty() &&
            run(Command({"runuser", "-u", TEST_USER, "--", "test", "-x", hack_})).status != 0) {
            GTEST_SKIP() << TEST_USER << " cannot run " << hack_
                         << " (a folder above it is closed to other users)";
        }
        // Unpaced and a short pause, so a few runs pass while the test watches; more
        // than a second apart, so each reads a new second and is a new animation. The
        // pause is long enough to be caught even on a busy machine.
        write_file(home_ / ".xscreensaver",
                   "timeout: 0:30:00\n"
                   "cycle: 0\n"
                   "mode: one\n"
                   "selected: 0\n"
                   "lock: False\n"
                   "splash: False\n"
                   "fade: False\n"
                   "unfade: False\n"
                   "dpmsEnabled: False\n"
                   "programs: " +
                       hack_ + " --root --speed max --pause 2.5 \\n\n");
        server_.emplace(1024, 768, as_user_);
        for (std::uint64_t clock = 0; clock < ANIMATIONS; ++clock) {
            finals_.push_back(run_demo(clock).screen);
        }
    }

    // A command as the user xscreensaver runs as, with its home and display.
    Command as_user(std::vector<std::string> words) const {
        std::vector<std::string> arguments = as_user_;
        arguments.insert(arguments.end(),
                         {"env", "HOME=" + home_.path().string(), server_->display_variable()});
        arguments.insert(arguments.end(), words.begin(), words.end());
        Command command(arguments);
        command.working_directory = home_.path();
        command.unset_environment = {"XSCREENSAVER_WINDOW"};
        return command;
    }

    // Which animation the screen shows held at its end, filling the screen by the
    // picture rules, if any.
    std::optional<std::uint64_t> animation_shown() {
        const auto capture = server_->capture(server_->root());
        if (!capture) {
            return std::nullopt;
        }
        for (std::uint64_t clock = 0; clock < ANIMATIONS; ++clock) {
            if (shows_screen(*capture, finals_[clock], monitor::Aspect::Monitor)) {
                return clock;
            }
        }
        return std::nullopt;
    }

    ScratchFolder home_;
    std::vector<std::string> as_user_;
    std::string hack_;
    std::optional<XServer> server_;
    std::vector<graphics::Framebuffer> finals_;
};

TEST_F(Xscreensaver, RunsTheInstalledHackFullScreenUntilDeactivated) {
    Child daemon(as_user({"xscreensaver", "-no-splash"}));
    // It answers commands once it is up.
    bool up = false;
    for (int attempt = 0; attempt < 100 && !up; ++attempt, std::this_thread::sleep_for(100ms)) {
        up = run(as_user({"xscreensaver-command", "-version"}), 5s).status == 0;
    }
    ASSERT_TRUE(up) << "xscreensaver did not come up";
    const auto activated = run(as_user({"xscreensaver-command", "-activate"}), 10s);
    ASSERT_EQ(activated.status, 0) << describe(activated);

    // Two different animations, each held on the whole screen.
    std::set<std::uint64_t> seen;
    for (const auto until = std::chrono::steady_clock::now() + 60s;
         seen.size() < 2 && std::chrono::steady_clock::now() < until;
         std::this_thread::sleep_for(150ms)) {
        if (const auto clock = animation_shown()) {
            seen.insert(*clock);
        }
    }
    EXPECT_GE(seen.size(), 2U) << "fewer than two animations filled the screen";
    const auto hacks = processes_of(hack_);
    ASSERT_EQ(hacks.size(), 1U) << "the hack is not running once";

    const auto deactivated = run(as_user({"xscreensaver-command", "-deactivate"}), 10s);
    EXPECT_EQ(deactivated.status, 0) << describe(deactivated);
    bool ended = false;
    for (int attempt = 0; attempt < 100 && !ended; ++attempt, std::this_thread::sleep_for(50ms)) {
        ended = processes_of(hack_).empty();
    }
    EXPECT_TRUE(ended) << "the hack outlived -deactivate";
    (void)run(as_user({"xscreensaver-command", "-exit"}), 10s);
}

}  // namespace
}  // namespace linetrail::testing
