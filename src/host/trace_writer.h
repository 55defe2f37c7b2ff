#pragma once

#include <string>

#include "graphics/graphics_service.h"
#include "host/output_file.h"

namespace linetrail::host {

// Writes one line per served call, in call order, in decimal:
//   move_to X Y COLOUR     for function 23h
//   line_to X Y            for function 24h
class TraceWriter final : public graphics::ServiceObserver {
  public:
    explicit TraceWriter(OutputFile& file) : file_(file) {}

    void call_served(const graphics::ServedCall& call,
                     const graphics::Framebuffer& screen) override;

  private:
    OutputFile& file_;
    std::string line_;  // reused, so writing a line allocates nothing
};

}  // namespace linetrail::host
