#include "web/trace_recorder.h"

#include <gtest/gtest.h>

#include <string_view>

#include "web/fnv1a.h"

namespace linetrail::web {
namespace {

using graphics::VideoFunction;

TEST(Fnv1a64, MatchesPublishedVectorsAndChainsAcrossPieces) {
    struct Case {
        std::string_view text;
        std::uint64_t digest;
    };
    for (const Case& c : {Case{"", 0xcbf29ce484222325ULL}, Case{"a", 0xaf63dc4c8601ec8cULL},
                          Case{"foobar", 0x85944171f73967e8ULL}}) {
        EXPECT_EQ(fnv1a_64(c.text), c.digest) << '"' << c.text << '"';
    }
    EXPECT_EQ(fnv1a_64("bar", fnv1a_64("foo")), fnv1a_64("foobar"));
}

TEST(TraceRecorder, WritesEachCallAsANativeTraceLineAndDigestsTheText) {
    TraceRecorder trace;
    const graphics::Framebuffer screen;
    EXPECT_EQ(trace.digest_hex(), "cbf29ce484222325");
    trace.call_served({VideoFunction::MoveTo, 718, 0, 1}, screen);
    trace.call_served({VideoFunction::LineTo, -32768, 346, 1}, screen);
    trace.call_served({VideoFunction::MoveTo, 7, 32767, 255}, screen);
    trace.call_served({VideoFunction::LineTo, 0, -1, 0}, screen);
    EXPECT_EQ(trace.text(),
              "move_to 718 0 1\n"
              "line_to -32768 346\n"
              "move_to 7 32767 255\n"
              "line_to 0 -1\n");
    EXPECT_EQ(trace.calls(), 4U);
    EXPECT_EQ(trace.digest(), fnv1a_64(trace.text()));
}

TEST(TraceRecorder, DigestHexKeepsLeadingZeros) {
    // Search a short text whose digest starts with a zero nibble, so the padding is
    // exercised rather than assumed.
    TraceRecorder trace;
    const graphics::Framebuffer screen;
    std::int16_t x = 0;
    while (trace.digest() >> 60U != 0) {
        trace.call_served({VideoFunction::LineTo, x++, 0, 0}, screen);
    }
    const std::string hex = trace.digest_hex();
    ASSERT_EQ(hex.size(), 16U);
    EXPECT_EQ(hex[0], '0');
    EXPECT_EQ(std::stoull(hex, nullptr, 16), trace.digest());
}

}  // namespace
}  // namespace linetrail::web
