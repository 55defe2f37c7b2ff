// A finished run's files are in place before a kept window waits to be closed, whether
// it is closed by a signal or by its X server going.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <optional>
#include <set>
#include <string>
#include <thread>

#include "child_process.h"
#include "output_targets.h"
#include "scratch_folder.h"
#include "x_server.h"

namespace linetrail::testing {
namespace {

using namespace std::chrono_literals;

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
