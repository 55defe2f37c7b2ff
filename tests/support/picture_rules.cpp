#include "picture_rules.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace linetrail::testing {
namespace {

using graphics::Framebuffer;

// The screen pixels one picture pixel takes along an axis of `targets` picture pixels
// over `sources` screen pixels: [first, last), and whether it lies wholly inside them
// (always, when the picture is smaller) or straddles the edge of first and first + 1.
struct Span {
    int first = 0;
    int last = 0;
    bool edge = false;
};

Span span_of(int i, int targets, int sources) {
    const std::int64_t t = targets;
    const std::int64_t s = sources;
    if (targets <= sources) {
        const auto first = static_cast<int>(i * s / t);
        const auto last = static_cast<int>(((i + 1) * s + t - 1) / t);
        return {first, std::max(last, first + 1), false};
    }
    // Larger: the picture pixel covers [i * S / T, (i + 1) * S / T) of the screen.
    const auto first = static_cast<int>(i * s / t);
    const bool inside = (i + 1) * s <= (first + 1) * t;
    return {first, inside ? first + 1 : std::min(first + 2, sources), !inside};
}

int intensity(std::uint32_t rgb) {
    return static_cast<int>(std::max({(rgb >> 16U) & 0xFFU, (rgb >> 8U) & 0xFFU, rgb & 0xFFU}));
}

struct Fit {
    int x, y, width, height;
};

Fit fit(int width, int height, monitor::Aspect aspect) {
    const double shape = aspect == monitor::Aspect::Square
                             ? static_cast<double>(Framebuffer::WIDTH) / Framebuffer::HEIGHT
                             : 4.0 / 3.0;
    int w = width;
    auto h = static_cast<int>(std::lround(width / shape));
    if (h > height) {
        h = height;
        w = static_cast<int>(std::lround(height * shape));
    }
    return {(width - w) / 2, (height - h) / 2, w, h};
}

// Rules 1 to 3 for the pixels `where` of the window, read into `capture`: the text of
// the first pixel that breaks one, or empty.
std::string first_wrong_pixel(const Capture& capture, graphics::Rect where, graphics::Size window,
                              const Framebuffer& screen, monitor::Aspect aspect) {
    const Fit picture = fit(window.width, window.height, aspect);
    // The first pixel that breaks a rule is reported, and the search stops there, so
    // holding a capture against many screens stays quick.
    std::ostringstream first;
    bool wrong = false;
    const auto fail = [&](int x, int y, const std::string& what) {
        first << "pixel (" << x << ", " << y << ") of the " << window.width << "x" << window.height
              << " window: " << what;
        wrong = true;
    };
    for (int cy = 0; cy < where.height && !wrong; ++cy) {
        for (int cx = 0; cx < where.width && !wrong; ++cx) {
            const int x = where.x + cx;
            const int y = where.y + cy;
            const int level = intensity(capture.at(cx, cy));
            const int px = x - picture.x;
            const int py = y - picture.y;
            if (px < 0 || py < 0 || px >= picture.width || py >= picture.height) {
                if (level != 0) {
                    fail(x, y, "lit outside the picture");
                }
                continue;
            }
            const Span across = span_of(px, picture.width, Framebuffer::WIDTH);
            const Span down = span_of(py, picture.height, Framebuffer::HEIGHT);
            bool any = false;
            bool all = true;
            for (int sy = down.first; sy < down.last; ++sy) {
                for (int sx = across.first; sx < across.last; ++sx) {
                    any = any || screen.lit(sx, sy);
                    all = all && screen.lit(sx, sy);
                }
            }
            if (!across.edge && !down.edge) {
                if (level != (any ? 255 : 0)) {
                    fail(x, y,
                         "intensity " + std::to_string(level) +
                             ", the screen pixels under it are " + (any ? "lit" : "dark"));
                }
            } else if ((all && level != 255) || (!any && level != 0)) {
                fail(x, y,
                     "intensity " + std::to_string(level) + " between screen pixels that are all " +
                         (all ? "lit" : "dark"));
            }
        }
    }
    return first.str();
}

}  // namespace

::testing::AssertionResult shows_screen_in_part(const Capture& part, graphics::Rect where,
                                                graphics::Size window, const Framebuffer& screen,
                                                monitor::Aspect aspect) {
    const std::string wrong = first_wrong_pixel(part, where, window, screen, aspect);
    if (wrong.empty()) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << wrong;
}

::testing::AssertionResult shows_screen(const Capture& capture, const Framebuffer& screen,
                                        monitor::Aspect aspect) {
    const Fit picture = fit(capture.width, capture.height, aspect);
    std::ostringstream first;
    first << first_wrong_pixel(capture, {0, 0, capture.width, capture.height},
                               {capture.width, capture.height}, screen, aspect);
    bool wrong = !first.str().empty();
    const auto fail = [&](int x, int y, const std::string& what) {
        first << "pixel (" << x << ", " << y << ") of the " << capture.width << "x"
              << capture.height << " window: " << what;
        wrong = true;
    };
    // Rule 4, down each column of picture pixels wholly inside one screen column.
    if (!wrong && picture.height > Framebuffer::HEIGHT) {
        const double share = static_cast<double>(picture.height) / Framebuffer::HEIGHT;
        for (int px = 0; px < picture.width && !wrong; ++px) {
            const Span across = span_of(px, picture.width, Framebuffer::WIDTH);
            if (across.edge || across.last - across.first != 1) {
                continue;
            }
            const int sx = across.first;
            for (int sy = 1; sy + 1 < Framebuffer::HEIGHT && !wrong; ++sy) {
                if (!screen.lit(sx, sy) || screen.lit(sx, sy - 1) || screen.lit(sx, sy + 1)) {
                    continue;
                }
                // The picture rows that touch screen row sy.
                const auto top = static_cast<int>(std::floor(sy * share));
                const auto bottom = static_cast<int>(std::ceil((sy + 1) * share));
                int light = 0;
                for (int py = top; py < bottom; ++py) {
                    light += intensity(capture.at(picture.x + px, picture.y + py));
                }
                if (std::abs(light - share * 255.0) > 4.0) {
                    fail(picture.x + px, picture.y + top,
                         "screen row " + std::to_string(sy) + " gives " + std::to_string(light) +
                             " of light down this column, not " + std::to_string(share * 255.0) +
                             " (rows unequally tall)");
                }
            }
        }
    }
    if (!wrong) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << first.str();
}

::testing::AssertionResult eventually(
    const std::function<std::optional<::testing::AssertionResult>()>& judge,
    std::chrono::milliseconds timeout) {
    ::testing::AssertionResult last = ::testing::AssertionFailure() << "no capture";
    for (const auto until = std::chrono::steady_clock::now() + timeout;
         std::chrono::steady_clock::now() < until;
         std::this_thread::sleep_for(std::chrono::milliseconds(100))) {
        if (std::optional<::testing::AssertionResult> judged = judge()) {
            last = *judged;
            if (last) {
                return last;
            }
        }
    }
    return last;
}

::testing::AssertionResult eventually_captured(
    XServer& x, unsigned long window,
    const std::function<::testing::AssertionResult(const Capture&)>& judge,
    std::chrono::milliseconds timeout) {
    return eventually(
        [&]() -> std::optional<::testing::AssertionResult> {
            if (const std::optional<Capture> capture = x.capture(window)) {
                return judge(*capture);
            }
            return std::nullopt;
        },
        timeout);
}

}  // namespace linetrail::testing
