#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "scratch_folder.h"

namespace linetrail::testing {

// A detached tmux pane of its own server, whose socket is in a scratch folder of the
// pane's own, running a plain bash in a UTF-8 locale whose prompt is "STATUS=N$ ", N
// being the last command's exit status.
class TmuxPane {
  public:
    TmuxPane(int columns, int rows);
    ~TmuxPane();
    TmuxPane(const TmuxPane&) = delete;
    TmuxPane& operator=(const TmuxPane&) = delete;
    TmuxPane(TmuxPane&&) = delete;
    TmuxPane& operator=(TmuxPane&&) = delete;

    void type(const std::string& text);       // typed as it is
    void type_line(const std::string& line);  // typed, then Enter
    void send_key(const std::string& key);    // a tmux key name, e.g. C-c
    void resize(int columns, int rows);

    // The pane's lines as shown; with escapes, attributes are included as sequences.
    [[nodiscard]] std::vector<std::string> lines(bool with_escapes = false);
    // The pane's history and then its lines as shown, each wrapped line joined whole.
    [[nodiscard]] std::vector<std::string> transcript();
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
    // Runs a tmux command on the pane's server; its standard output.
    std::string tmux(std::vector<std::string> arguments) const;
    ScratchFolder scratch_;
    std::string socket_;
};

}  // namespace linetrail::testing
