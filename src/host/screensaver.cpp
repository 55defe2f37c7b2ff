#include "host/screensaver.h"

#include <atomic>
#include <cctype>
#include <optional>
#include <string_view>
#include <utility>

#include "animation/demo_entry.h"
#include "display/pacer.h"
#include "machine/machine.h"

namespace linetrail::host {
namespace {

// Where the handler leaves the signal for the loop: handlers can share nothing else.
volatile std::sig_atomic_t stop_signal = 0;

extern "C" void note_stop(int signal) {
    if (stop_signal == 0) {
        stop_signal = signal;
    }
}

// Thrown out of the display's present() and poll() once a signal has come, so a run
// in progress ends at its next step.
struct Stopped {
    int signal;
};

// The saver's display, which ends the run when a stop signal has come.
class StoppingDisplay final : public display::Display {
  public:
    explicit StoppingDisplay(display::Display& shown) : shown_(shown) {}

    [[nodiscard]] std::chrono::nanoseconds refresh_interval() const override {
        return shown_.refresh_interval();
    }
    void present(const graphics::Framebuffer& screen) override {
        check();
        shown_.present(screen);
    }
    void poll() override {
        check();
        shown_.poll();
    }
    void finish(const graphics::Framebuffer& screen) override { present(screen); }

  private:
    static void check() {
        if (const int signal = StopSignals::received(); signal != 0) {
            throw Stopped{signal};
        }
    }
    display::Display& shown_;
};

// Keeps the display responsive (resizes, a stop) while the final screen is held.
void hold(display::Display& display, std::chrono::milliseconds pause, display::PaceClock& clock) {
    const auto until = clock.now() + pause;
    display.poll();
    for (auto now = clock.now(); now < until; now = clock.now()) {
        clock.sleep_until(std::min(until, now + HOLD_POLL_INTERVAL));
        display.poll();
    }
}

}  // namespace

StopSignals::StopSignals() {
    stop_signal = 0;
    struct sigaction action {};
    action.sa_handler = note_stop;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    // A signal the user set to be ignored (nohup, trap "" HUP) stays ignored.
    for (auto [signal_number, previous] :
         {std::pair{SIGTERM, &previous_term_}, std::pair{SIGINT, &previous_int_},
          std::pair{SIGHUP, &previous_hup_}}) {
        sigaction(signal_number, nullptr, previous);
        if (previous->sa_handler != SIG_IGN) {
            sigaction(signal_number, &action, nullptr);
        }
    }
}

StopSignals::~StopSignals() {
    sigaction(SIGTERM, &previous_term_, nullptr);
    sigaction(SIGINT, &previous_int_, nullptr);
    sigaction(SIGHUP, &previous_hup_, nullptr);
}

int StopSignals::received() {
    return stop_signal;
}

std::vector<std::string> saver_arguments(int argc, const char* const argv[]) {
    std::vector<std::string> arguments;
    arguments.emplace_back(argc > 0 ? argv[0] : SAVER_PROGRAM);
    arguments.emplace_back("--screensaver");
    bool options_end = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        options_end = options_end || argument == "--";
        // "-root", "-speed": one dash and a word. Short options have one letter, and
        // a lone "-" or a negative number is a value.
        const bool single_dash_word = !options_end && argument.size() > 2 && argument[0] == '-' &&
                                      argument[1] != '-' &&
                                      std::isalpha(static_cast<unsigned char>(argument[1])) != 0;
        std::string word(single_dash_word ? "-" : "");
        word.append(argument);
        arguments.push_back(std::move(word));
    }
    return arguments;
}

int run_screensaver(display::Display& display, display::PaceClock& pace_clock,
                    const HostOptions& options, const ScreensaverOptions& saver, int argc,
                    char* argv[]) {
    StoppingDisplay shown(display);
    try {
        // One machine for every run: each starts from power-on on a dark screen and
        // reads the clock afresh (the fixed reading, if one is given).
        machine::Machine machine(options.clock);
        while (true) {
            {
                display::Pacer pacer(shown, options.steps_per_second, pace_clock);
                const graphics::Attachment attached(machine.graphics(), pacer);
                (void)machine.run(animation::demo_entry, argc, argv);
            }
            shown.present(machine.graphics().screen());
            hold(shown, saver.pause, pace_clock);
        }
    } catch (const Stopped& stopped) {
        return stopped.signal;
    }
}

}  // namespace linetrail::host
