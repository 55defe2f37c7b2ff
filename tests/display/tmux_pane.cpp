#include "tmux_pane.h"

#include <unistd.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace linetrail::display::testing {

std::string shell_output(const std::string& command) {
    struct Closer {
        void operator()(FILE* file) const { pclose(file); }
    };
    std::unique_ptr<FILE, Closer> pipe(popen(command.c_str(), "r"));
    if (!pipe) {
        throw std::runtime_error("cannot run: " + command);
    }
    std::string out;
    std::array<char, 4096> buffer{};
    std::size_t got = 0;
    while ((got = std::fread(buffer.data(), 1, buffer.size(), pipe.get())) > 0) {
        out.append(buffer.data(), got);
    }
    return out;
}

std::string quoted(const std::string& text) {
    std::string out = "'";
    for (const char c : text) {
        if (c == '\'') {
            out += "'\\''";
        } else {
            out += c;
        }
    }
    return out + "'";
}

TmuxPane::TmuxPane(int columns, int rows) {
    static std::atomic<int> count{0};
    socket_ = "linetrail-test-" + std::to_string(::getpid()) + "-" + std::to_string(count++);
    tmux("-f /dev/null new-session -d -s pane -x " + std::to_string(columns) + " -y " +
         std::to_string(rows) + " " +
         quoted("env PS1='$ ' PROMPT_COMMAND='echo -n STATUS=$?' bash --norc --noprofile"));
    tmux("set-option -g status off");
    wait_for("STATUS=", std::chrono::seconds(10));
}

TmuxPane::~TmuxPane() {
    tmux("kill-server");
}

std::string TmuxPane::tmux(const std::string& arguments) const {
    return shell_output("tmux -L " + socket_ + " " + arguments + " 2>/dev/null");
}

void TmuxPane::type_line(const std::string& line) {
    tmux("send-keys -t pane -l " + quoted(line));
    tmux("send-keys -t pane Enter");
}

void TmuxPane::send_key(const std::string& key) {
    tmux("send-keys -t pane " + key);
}

void TmuxPane::resize(int columns, int rows) {
    tmux("resize-window -t pane -x " + std::to_string(columns) + " -y " + std::to_string(rows));
}

std::vector<std::string> TmuxPane::lines(bool with_escapes) {
    std::istringstream text(
        tmux(std::string("capture-pane -p ") + (with_escapes ? "-e " : "") + "-t pane"));
    std::vector<std::string> out;
    for (std::string line; std::getline(text, line);) {
        out.push_back(line);
    }
    return out;
}

TmuxPane::Cursor TmuxPane::cursor() {
    std::istringstream text(
        tmux("display-message -p -t pane '#{cursor_x} #{cursor_y} #{cursor_flag}'"));
    Cursor c;
    int visible = 0;
    text >> c.x >> c.y >> visible;
    c.visible = visible == 1;
    return c;
}

bool TmuxPane::wait_for(const std::string& text, std::chrono::seconds timeout) {
    return wait_until(
        [&](const std::vector<std::string>& shown) {
            for (const auto& line : shown) {
                if (line.find(text) != std::string::npos) {
                    return true;
                }
            }
            return false;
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

}  // namespace linetrail::display::testing
