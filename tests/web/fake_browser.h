#pragma once

#include <functional>
#include <stdexcept>
#include <vector>

#include "web/browser_hooks.h"

namespace linetrail::web::testing {

// A browser on a simulated timeline: every reading of the clock moves it on by
// work_ms (the program's own work), and every sleep by what was asked. The sleeps
// are kept, and after_sleep runs at each (the page's turn). A wait for the page runs
// while_waiting, which stands for the page (it may move now_ms on, resume or stop).
class FakeBrowser {
  public:
    explicit FakeBrowser(double work_ms = 0.0) : work_ms_(work_ms) {}

    BrowserHooks hooks() {
        return {[this] { return now_ms += work_ms_; },
                [this](double ms) {
                    sleeps.push_back(ms);
                    sleep_starts.push_back(now_ms);
                    now_ms += ms;
                    if (after_sleep) {
                        after_sleep();
                    }
                },
                [this] {
                    ++waits;
                    if (!while_waiting) {
                        throw std::logic_error("the run waits for a page that never wakes it");
                    }
                    while_waiting();
                }};
    }

    double now_ms = 0.0;
    std::vector<double> sleeps;
    std::vector<double> sleep_starts;
    std::function<void()> after_sleep;
    int waits = 0;
    std::function<void()> while_waiting;

  private:
    double work_ms_;
};

}  // namespace linetrail::web::testing
