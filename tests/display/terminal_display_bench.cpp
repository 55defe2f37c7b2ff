// How long the terminal display takes to present one frame, by terminal size: the
// CPU the terminal display would cost at 30 frames a second (it draws less often
// where a frame costs more than a quarter of that). Prints a table.
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <thread>

#include "display/terminal_display.h"
#include "final_screen.h"

namespace {

using linetrail::display::DisplaySettings;
using linetrail::display::TerminalDisplay;

// A pseudo-terminal of a given size whose output is read and thrown away.
class Pty {
  public:
    Pty(int columns, int rows) {
        winsize size{};
        size.ws_col = static_cast<unsigned short>(columns);
        size.ws_row = static_cast<unsigned short>(rows);
        ::openpty(&master_, &slave_, nullptr, nullptr, &size);
        drain_ = std::thread([fd = master_] {
            std::array<char, 65536> buffer{};
            while (::read(fd, buffer.data(), buffer.size()) > 0) {
            }
        });
    }
    ~Pty() {
        ::close(slave_);
        ::close(master_);
        drain_.join();
    }
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;
    Pty(Pty&&) = delete;
    Pty& operator=(Pty&&) = delete;
    [[nodiscard]] int fd() const { return slave_; }

  private:
    int master_ = -1;
    int slave_ = -1;
    std::thread drain_;
};

}  // namespace

int main() {
    const auto screen = linetrail::display::testing::final_screen(5);
    char term[] = "TERM=xterm-256color";
    char colour[] = "COLORTERM=truecolor";
    char* environment[] = {term, colour, nullptr};
    std::printf("%-10s %12s %22s\n", "terminal", "ms/frame", "CPU if drawn at 30 Hz");
    for (const auto& [columns, rows] :
         {std::pair{80, 24}, std::pair{100, 30}, std::pair{160, 48}, std::pair{240, 67}}) {
        Pty pty(columns, rows);
        constexpr int FRAMES = 60;
        double milliseconds = 0;
        {
            TerminalDisplay display(pty.fd(), DisplaySettings{}, environment);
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
