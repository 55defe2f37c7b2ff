#include "host/trace_writer.h"

#include <string>

#include "graphics/trace_line.h"

namespace linetrail::host {

void TraceWriter::call_served(const graphics::ServedCall& call,
                              const graphics::Framebuffer& /*screen*/) {
    line_.clear();
    graphics::append_trace_line(line_, call);
    file_.write(line_);
}

}  // namespace linetrail::host
