// How long the terminal display takes to present one frame, by terminal size: the
// CPU the terminal display would cost at 30 frames a second (it draws less often
// where a frame costs more than a quarter of that). Prints a table.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "animation/demo_entry.h"
#include "machine/machine.h"
#include "pseudo_terminal.h"
#include "terminal/terminal_display.h"

namespace {

using linetrail::display::DisplaySettings;
using linetrail::terminal::TerminalDisplay;

// The screen the demo leaves from clock 5.
linetrail::graphics::Framebuffer final_screen() {
    linetrail::machine::Machine machine(5);
    (void)machine.run(linetrail::animation::demo_entry);
    return machine.graphics().screen();
}

}  // namespace

int main() {
    const auto screen = final_screen();
    char term[] = "TERM=xterm-256color";
    char colour[] = "COLORTERM=truecolor";
    char* environment[] = {term, colour, nullptr};
    std::printf("%-10s %12s %22s\n", "terminal", "ms/frame", "CPU if drawn at 30 Hz");
    for (const auto& [columns, rows] :
         {std::pair{80, 24}, std::pair{100, 30}, std::pair{160, 48}, std::pair{240, 67}}) {
        // Output read and thrown away, as a terminal takes it.
        linetrail::testing::PseudoTerminal pty({.columns = columns, .rows = rows},
                                               linetrail::testing::PseudoTerminal::Keep::Nothing);
        constexpr int FRAMES = 60;
        double milliseconds = 0;
        {
            TerminalDisplay display(pty.terminal(), DisplaySettings{}, environment);
            display.present(screen);  // the first frame sets up the canvas
            const auto start = std::chrono::steady_clock::now();
            for (int i = 0; i < FRAMES; ++i) {
                display.present(screen);
            }
            milliseconds =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                    .count() /
                FRAMES;
            display.finish(screen);
        }
        std::printf("%4dx%-5d %12.2f %21.0f%%\n", columns, rows, milliseconds,
                    milliseconds * 30 / 10);
    }
    return 0;
}
