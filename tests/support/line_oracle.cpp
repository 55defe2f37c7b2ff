#include "line_oracle.h"

#include "graphics/reference_line.h"

namespace linetrail::testing {
namespace {

using graphics::Framebuffer;

constexpr int SHOWN_DIFFERENCES = 8;

template <typename Want>
::testing::AssertionResult compare(const Framebuffer& screen, Want want) {
    int wrong = 0;
    auto failure = ::testing::AssertionFailure();
    for (int y = 0; y < Framebuffer::HEIGHT; ++y) {
        for (int x = 0; x < Framebuffer::WIDTH; ++x) {
            const bool lit = want(x, y);
            if (screen.lit(x, y) != lit && wrong++ < SHOWN_DIFFERENCES) {
                failure << "pixel (" << x << ", " << y << ") is " << (lit ? "dark" : "lit")
                        << ", should be " << (lit ? "lit" : "dark") << "; ";
            }
        }
    }
    if (!screen.guards_intact()) {
        return failure << "the guard bytes around the framebuffer were written";
    }
    if (wrong > 0) {
        return failure << wrong << " pixel(s) differ";
    }
    return ::testing::AssertionSuccess();
}

}  // namespace

PixelSet reference_pixels(graphics::Point a, graphics::Point b) {
    Framebuffer screen;
    graphics::draw_line_reference(screen, a, b, graphics::Ink::Lit);
    PixelSet pixels;
    for (int y = 0; y < Framebuffer::HEIGHT; ++y) {
        for (int x = 0; x < Framebuffer::WIDTH; ++x) {
            if (screen.lit(x, y)) {
                pixels.emplace(x, y);
            }
        }
    }
    return pixels;
}

Framebuffer reference_screen(std::span<const Line> lines, const Framebuffer& start) {
    Framebuffer screen = start;
    for (const Line& line : lines) {
        graphics::draw_line_reference(screen, line.a, line.b, line.ink);
    }
    return screen;
}

::testing::AssertionResult lit_exactly(const Framebuffer& screen, const PixelSet& expected) {
    return compare(screen, [&expected](int x, int y) { return expected.contains({x, y}); });
}

::testing::AssertionResult same_screen(const Framebuffer& actual, const Framebuffer& expected) {
    if (actual == expected && actual.guards_intact()) {
        return ::testing::AssertionSuccess();
    }
    return compare(actual, [&expected](int x, int y) { return expected.lit(x, y); });
}

}  // namespace linetrail::testing
