// linetrail-host --screensaver --display terminal in a real terminal (a tmux pane of
// its own), as tmux's lock-command runs it: animation after animation until a key,
// then the terminal as it was.
#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "scratch_folder.h"
#include "text.h"
#include "tmux_pane.h"

namespace linetrail::testing {
namespace {

using namespace std::chrono_literals;

// The pane's lines joined, with the prompt line left out.
std::string picture_of(const std::vector<std::string>& lines) {
    std::string picture;
    for (const auto& line : lines) {
        if (line.find("STATUS=") == std::string::npos &&
            line.find("SETTINGS") == std::string::npos) {
            picture.append(line).push_back('\n');
        }
    }
    return picture;
}

bool has_dots(const std::string& picture) {
    return picture.find_first_not_of(" \n") != std::string::npos;
}

TEST(TerminalSaver, ShowsNewAnimationsUntilAKeyThenPutsTheTerminalBack) {
    const ScratchFolder scratch;
    const std::string settings = shell_quoted((scratch / "settings").string());
    TmuxPane pane(90, 30);
    pane.type_line("stty -g > " + settings);
    ASSERT_TRUE(pane.wait_for("STATUS=0", 10s));
    // Unpaced, so each run is over at once; the clock is the system's, so runs a
    // pause of more than a second apart read different seconds and differ.
    pane.type_line("clear; " + shell_quoted(LINETRAIL_HOST_EXE) +
                   " --screensaver --display terminal --speed max --pause 1.3");
    // A picture is a final screen when two captures 200 ms apart agree.
    std::set<std::string> held;
    std::string previous;
    for (const auto until = std::chrono::steady_clock::now() + 20s;
         held.size() < 2 && std::chrono::steady_clock::now() < until;
         std::this_thread::sleep_for(200ms)) {
        const std::string picture = picture_of(pane.lines());
        if (picture == previous && has_dots(picture)) {
            held.insert(picture);
        }
        previous = picture;
    }
    EXPECT_GE(held.size(), 2U) << "fewer than two different animations were held";

    pane.send_key("x");
    ASSERT_TRUE(pane.wait_for("STATUS=0", 10s)) << "a key did not end it with status 0";
    EXPECT_TRUE(pane.cursor().visible) << "the cursor is still hidden";
    pane.type_line("clear; stty -g | cmp -s - " + settings + " && echo SETTINGS-KEPT");
    EXPECT_TRUE(pane.wait_for("SETTINGS-KEPT", 10s)) << "the terminal's settings changed";
}

}  // namespace
}  // namespace linetrail::testing
