// The traces of whole runs against digests pinned in trace_digests.txt, which were
// checked once against the animation's rules by a model independent of this code.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "animation/animation_loop.h"
#include "graphics/graphics_service.h"
#include "graphics/trace_line.h"
#include "platform/clock.h"
#include "platform/interrupts.h"
#include "platform/process_exit.h"
#include "web/fnv1a.h"

namespace linetrail {
namespace {

struct Pinned {
    std::uint64_t clock = 0;
    std::string digest;
    std::size_t lines = 0;
};

std::vector<Pinned> read_pinned(const std::string& path) {
    std::ifstream in(path);
    std::vector<Pinned> pinned;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line.front() == '#') {
            continue;
        }
        std::istringstream fields(line);
        Pinned entry;
        fields >> entry.clock >> entry.digest >> entry.lines;
        EXPECT_TRUE(fields && entry.digest.size() == 16) << "unreadable line: " << line;
        pinned.push_back(entry);
    }
    return pinned;
}

// Writes each served call as the host's --trace does.
class TraceText final : public graphics::ServiceObserver {
  public:
    void call_served(const graphics::ServedCall& call,
                     const graphics::Framebuffer& /*screen*/) override {
        graphics::append_trace_line(text_, call);
    }
    [[nodiscard]] const std::string& text() const { return text_; }

  private:
    std::string text_;
};

std::string trace_of_run(std::uint64_t clock) {
    graphics::GraphicsService service;
    TraceText trace;
    service.attach(trace);
    {
        const platform::ScopedFixedClock fixed(clock);
        const platform::ScopedInterruptVector vector(platform::VIDEO_INTERRUPT, service.vector());
        std::array<char, sizeof "linetrail"> name{"linetrail"};
        std::array<char*, 2> argv{name.data(), nullptr};
        EXPECT_EQ(platform::run_program(linetrail_main, 1, argv.data()), 0);
    }
    service.detach(trace);
    return trace.text();
}

std::string hex(std::uint64_t value) {
    std::ostringstream text;
    text << std::hex;
    text.width(16);
    text.fill('0');
    text << value;
    return text.str();
}

TEST(PinnedTrace, WholeRunsGiveThePinnedDigestsAndLineCounts) {
    const std::vector<Pinned> pinned = read_pinned(LINETRAIL_TRACE_DIGESTS);
    ASSERT_FALSE(pinned.empty()) << "no pinned traces in " << LINETRAIL_TRACE_DIGESTS;
    for (const Pinned& entry : pinned) {
        const std::string trace = trace_of_run(entry.clock);
        EXPECT_EQ(hex(web::fnv1a_64(trace)), entry.digest) << "clock " << entry.clock;
        EXPECT_EQ(static_cast<std::size_t>(std::count(trace.begin(), trace.end(), '\n')),
                  entry.lines)
            << "clock " << entry.clock;
    }
}

}  // namespace
}  // namespace linetrail
