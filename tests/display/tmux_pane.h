#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace linetrail::display::testing {

// Runs `command` through the shell and returns its standard output.
std::string shell_output(const std::string& command);

// Quotes text for the shell.
std::string quoted(const std::string& text);

// A detached tmux pane of its own server, running a plain bash whose prompt is
// "STATUS=N$ ", N being the last command's exit status.
class TmuxPane {
  public:
    TmuxPane(int columns, int rows);
    ~TmuxPane();
    TmuxPane(const TmuxPane&) = delete;
    TmuxPane& operator=(const TmuxPane&) = delete;
    TmuxPane(TmuxPane&&) = delete;
    TmuxPane& operator=(TmuxPane&&) = delete;

    void type_line(const std::string& line);  // typed, then Enter
    void send_key(const std::string& key);    // a tmux key name, e.g. C-c
    void resize(int columns, int rows);

    // The pane's lines as shown; with escapes, attributes are included as sequences.
    [[nodiscard]] std::vector<std::string> lines(bool with_escapes = false);
    struct Cursor {
        int x = 0;
        int y = 0;
        bool visible = false;
    };
    [[nodiscard]] Cursor cursor();

    // Waits until some line contains `text`; false when `timeout` passes first.
    bool wait_for(const std::string& text, std::chrono::seconds timeout);
    bool wait_until(const std::function<bool(const std::vector<std::string>&)>& done,
                    std::chrono::seconds timeout);

  private:
    std::string tmux(const std::string& arguments) const;
    std::string socket_;
};

}  // namespace linetrail::display::testing
