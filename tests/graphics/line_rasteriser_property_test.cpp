// draw_line against the reference rasteriser over many seeded random segment lists,
// with the framebuffers compared after every line.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "graphics/framebuffer.h"
#include "graphics/line_rasteriser.h"
#include "graphics/reference_line.h"
#include "line_oracle.h"

namespace linetrail::graphics {
namespace {

struct Segment {
    Point a;
    Point b;
    Ink ink = Ink::Lit;
};

std::string describe(const Segment& segment) {
    std::ostringstream text;
    text << (segment.ink == Ink::Lit ? "lit" : "dark") << " line (" << segment.a.x << ", "
         << segment.a.y << ") -> (" << segment.b.x << ", " << segment.b.y << ")";
    return text.str();
}

// Draws the segments in order on both screens and compares them after every line.
void expect_same_as_reference(const std::vector<Segment>& segments, const std::string& label) {
    Framebuffer actual;
    Framebuffer expected;
    for (std::size_t i = 0; i < segments.size(); ++i) {
        const Segment& segment = segments[i];
        draw_line(actual, segment.a, segment.b, segment.ink);
        draw_line_reference(expected, segment.a, segment.b, segment.ink);
        ASSERT_TRUE(testing::same_screen(actual, expected))
            << label << ", segment " << i << ": " << describe(segment);
    }
}

// Coordinates of several kinds: on the screen, just around its edges, anywhere an
// int16 reaches, and the int16 extremes.
int random_coordinate(std::mt19937_64& random, int size) {
    switch (std::uniform_int_distribution<int>(0, 5)(random)) {
        case 0:
        case 1:
            return std::uniform_int_distribution<int>(0, size - 1)(random);
        case 2:
            return std::uniform_int_distribution<int>(-40, size + 40)(random);
        case 3: {
            static constexpr int EXTREMES[] = {-32768, -32767, 32766, 32767};
            return EXTREMES[std::uniform_int_distribution<int>(0, 3)(random)];
        }
        default:
            return std::uniform_int_distribution<int>(-32768, 32767)(random);
    }
}

Point random_point(std::mt19937_64& random) {
    return {random_coordinate(random, Framebuffer::WIDTH),
            random_coordinate(random, Framebuffer::HEIGHT)};
}

std::vector<Segment> random_segments(std::uint64_t seed, std::size_t count) {
    std::mt19937_64 random(seed);
    std::vector<Segment> segments;
    segments.reserve(count);
    Point previous = random_point(random);
    for (std::size_t i = 0; i < count; ++i) {
        Segment segment;
        switch (std::uniform_int_distribution<int>(0, 3)(random)) {
            case 0:  // a short line near the last end: steep, shallow, diagonal or a point
                segment.a = previous;
                segment.b = {previous.x + std::uniform_int_distribution<int>(-3, 3)(random),
                             previous.y + std::uniform_int_distribution<int>(-3, 3)(random)};
                break;
            case 1:  // an exact diagonal
                segment.a = random_point(random);
                segment.b = segment.a;
                {
                    const int length = std::uniform_int_distribution<int>(-800, 800)(random);
                    const int sign = std::uniform_int_distribution<int>(0, 1)(random) != 0 ? 1 : -1;
                    segment.b.x = std::clamp(segment.a.x + length, -32768, 32767);
                    segment.b.y = std::clamp(segment.a.y + sign * length, -32768, 32767);
                }
                break;
            default:
                segment.a = random_point(random);
                segment.b = random_point(random);
                break;
        }
        // Mostly lit, with enough dark lines to erase parts of earlier ones.
        segment.ink = std::uniform_int_distribution<int>(0, 3)(random) == 0 ? Ink::Dark : Ink::Lit;
        previous = segment.b;
        segments.push_back(segment);
    }
    return segments;
}

TEST(LineRasteriserProperty, RandomSegmentListsMatchTheRule) {
    constexpr std::uint64_t LISTS = 150;
    constexpr std::size_t SEGMENTS_PER_LIST = 60;
    for (std::uint64_t seed = 1; seed <= LISTS; ++seed) {
        expect_same_as_reference(random_segments(seed, SEGMENTS_PER_LIST),
                                 "random list with seed " + std::to_string(seed));
        if (HasFatalFailure()) {
            return;
        }
    }
}

TEST(LineRasteriserProperty, EveryLineMatchesTheRuleReversedAndErased) {
    // Each random segment drawn lit, then erased from its other end, must leave the
    // same screens as the rule, ending blank.
    std::vector<Segment> segments;
    for (const Segment& segment : random_segments(9001, 400)) {
        segments.push_back({segment.a, segment.b, Ink::Lit});
        segments.push_back({segment.b, segment.a, Ink::Dark});
    }
    expect_same_as_reference(segments, "drawn and erased in reverse");
    Framebuffer blank;
    Framebuffer drawn;
    for (const Segment& segment : segments) {
        draw_line(drawn, segment.a, segment.b, segment.ink);
    }
    EXPECT_TRUE(testing::same_screen(drawn, blank));
}

TEST(LineRasteriserProperty, ClippedLinesAtTheScreenEdgesMatchTheRule) {
    // Lines crossing or grazing each edge and corner, and lines lying wholly off it,
    // including zero-length ones beside every edge.
    const std::vector<Segment> segments = {
        {{-32768, -32768}, {32767, 32767}},
        {{-32768, 32767}, {32767, -32768}},
        {{-32768, 0}, {32767, 347}},
        {{-1, -1}, {720, 348}},
        {{-1, 348}, {720, -1}},
        {{-5, 100}, {-5, 100}},
        {{724, 100}, {724, 100}},
        {{100, -3}, {100, -3}},
        {{100, 350}, {100, 350}},
        {{-32768, -32768}, {-32768, -32768}},
        {{32767, 32767}, {32767, 32767}},
        {{-100, -1}, {820, -1}},
        {{-100, 348}, {820, 348}},
        {{-1, -100}, {-1, 500}},
        {{720, -100}, {720, 500}},
        {{0, 0}, {0, 0}},
        {{719, 347}, {719, 347}},
        {{-10, -10}, {10, 10}},
        {{710, 338}, {730, 358}},
        {{-32768, 173}, {32767, 174}},
        {{359, -32768}, {360, 32767}},
        {{-32768, -32767}, {32767, 32766}},
        {{-20000, 30000}, {30000, -20000}},
        {{0, 347}, {719, 0}},
        {{-32768, 5}, {-32767, -32768}},
        {{32767, 0}, {-32768, 1}},
    };
    expect_same_as_reference(segments, "edge cases");
}

}  // namespace
}  // namespace linetrail::graphics
