#include "tmux_pane.h"

#include <algorithm>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "child_process.h"
#include "machine_needs.h"
#include "text.h"

namespace linetrail::testing {

TmuxPane::TmuxPane(int columns, int rows) : socket_((scratch_ / "tmux").string()) {
    if (const std::string missing = missing_from_machine({{"tmux", "tmux"}}); !missing.empty()) {
        throw std::runtime_error(missing);
    }
    tmux({"-f", "/dev/null", "new-session", "-d", "-s", "pane", "-x", std::to_string(columns), "-y",
          std::to_string(rows),
          "env LANG=C.UTF-8 PS1='$ ' PROMPT_COMMAND='echo -n STATUS=$?' bash --norc --noprofile"});
    tmux({"set-option", "-g", "status", "off"});
    wait_for("STATUS=", std::chrono::seconds(10));
}

TmuxPane::~TmuxPane() {
    tmux({"kill-server"});
}

std::string TmuxPane::tmux(std::vector<std::string> arguments) const {
    arguments.insert(arguments.begin(), {"tmux", "-u", "-S", socket_});
    Command command(std::move(arguments));
    command.stderr_stream = Stream::null();
    return run(command, std::chrono::seconds(30)).out;
}

void TmuxPane::type(const std::string& text) {
    tmux({"send-keys", "-t", "pane", "-l", text});
}

void TmuxPane::type_line(const std::string& line) {
    tmux({"send-keys", "-t", "pane", "-l", line});
    tmux({"send-keys", "-t", "pane", "Enter"});
}

void TmuxPane::send_key(const std::string& key) {
    tmux({"send-keys", "-t", "pane", key});
}

void TmuxPane::resize(int columns, int rows) {
    tmux(
        {"resize-window", "-t", "pane", "-x", std::to_string(columns), "-y", std::to_string(rows)});
}

std::vector<std::string> TmuxPane::lines(bool with_escapes) {
    std::vector<std::string> arguments{"capture-pane", "-p", "-t", "pane"};
    if (with_escapes) {
        arguments.emplace_back("-e");
    }
    return lines_of(tmux(arguments));
}

std::vector<std::string> TmuxPane::transcript() {
    return lines_of(tmux({"capture-pane", "-p", "-J", "-S", "-", "-t", "pane"}));
}

TmuxPane::Cursor TmuxPane::cursor() {
    std::istringstream text(
        tmux({"display-message", "-p", "-t", "pane", "#{cursor_x} #{cursor_y} #{cursor_flag}"}));
    Cursor c;
    int visible = 0;
    text >> c.x >> c.y >> visible;
    c.visible = visible == 1;
    return c;
}

bool TmuxPane::wait_for(const std::string& text, std::chrono::seconds timeout) {
    return wait_until(
        [&](const std::vector<std::string>& shown) {
            return std::ranges::any_of(shown, [&](const std::string& line) {
                return line.find(text) != std::string::npos;
            });
        },
        timeout);
}

bool TmuxPane::wait_until(const std::function<bool(const std::vector<std::string>&)>& done,
                          std::chrono::seconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < end) {
        if (done(lines())) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

}  // namespace linetrail::testing
