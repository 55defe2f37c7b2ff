#include "demo_run.h"

#include <array>

#include "animation/demo_entry.h"
#include "graphics/trace_line.h"
#include "machine/machine.h"

namespace linetrail::testing {
namespace {

class TraceText final : public graphics::ServiceObserver {
  public:
    explicit TraceText(std::string& text) : text_(text) {}
    void call_served(const graphics::ServedCall& call,
                     const graphics::Framebuffer& /*screen*/) override {
        graphics::append_trace_line(text_, call);
    }

  private:
    std::string& text_;
};

}  // namespace

DemoRun run_demo(std::uint64_t clock, std::initializer_list<graphics::ServiceObserver*> observers) {
    DemoRun run;
    machine::Machine machine(clock);
    TraceText trace(run.trace);
    machine.graphics().attach(trace);
    for (graphics::ServiceObserver* observer : observers) {
        machine.graphics().attach(*observer);
    }
    std::array<char, 10> name{"linetrail"};
    std::array<char*, 2> argv{name.data(), nullptr};
    run.status = machine.run(animation::demo_entry, 1, argv.data());
    for (graphics::ServiceObserver* observer : observers) {
        machine.graphics().detach(*observer);
    }
    machine.graphics().detach(trace);
    run.screen = machine.graphics().screen();
    return run;
}

}  // namespace linetrail::testing
