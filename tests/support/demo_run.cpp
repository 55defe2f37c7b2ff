#include "demo_run.h"

#include <memory>
#include <vector>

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
    {
        const graphics::Attachment traced(machine.graphics(), trace);
        std::vector<std::unique_ptr<graphics::Attachment>> attached;
        for (graphics::ServiceObserver* observer : observers) {
            attached.push_back(
                std::make_unique<graphics::Attachment>(machine.graphics(), *observer));
        }
        run.status = machine.run(animation::demo_entry);
    }
    run.screen = machine.graphics().screen();
    return run;
}

}  // namespace linetrail::testing
