#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

#include "graphics/framebuffer.h"
#include "graphics/rect.h"
#include "monitor/phosphor.h"
#include "x_server.h"

namespace linetrail::testing {

// Holds a window's capture against the screen it should show, by rules that follow
// from what a monitor does, not from how the picture is scaled:
//  1. The picture is the largest 4:3 rectangle (or 720:348 with square pixels) in the
//     window, centred; everything around it is black.
//  2. Along an axis where the picture is no larger than the screen, a picture pixel
//     covers the screen pixels [i * S / T, ceil((i + 1) * S / T)) and is fully lit
//     exactly when one of them (in both axes' ranges) is lit: no lit pixel vanishes,
//     and nothing lights that was dark.
//  3. Along a larger axis every screen pixel takes exactly T / S picture pixels: a
//     picture pixel wholly inside one screen pixel shows it exactly (lit or black);
//     one across the edge of two may be anything between them.
//  4. Rows (and columns) are equally tall: along a larger axis, the light a lit
//     screen pixel between two dark ones gives, summed over the picture pixels across
//     it, is T / S full pixels, to within rounding.
// `lit` is the phosphor colour; a pixel's intensity is read from its brightest channel.
[[nodiscard]] ::testing::AssertionResult shows_screen(const Capture& capture,
                                                      const graphics::Framebuffer& screen,
                                                      monitor::Aspect aspect);

// Rules 1 to 3 for `part`, the pixels `where` (in window coordinates) of a window of
// `window` pixels: for a window larger than its screen, of which only a part can be
// seen and read back.
[[nodiscard]] ::testing::AssertionResult shows_screen_in_part(const Capture& part,
                                                              graphics::Rect where,
                                                              graphics::Size window,
                                                              const graphics::Framebuffer& screen,
                                                              monitor::Aspect aspect);

// Asks `judge` every 100 ms until it passes or `timeout` has passed, a deadline that
// only catches a picture that never comes (a sanitizer build on a busy machine can
// take many seconds to show one); `judge` gives nothing while there is nothing to
// judge yet (no capture). The passing judgement, or the last one, or a failure saying
// "no capture".
[[nodiscard]] ::testing::AssertionResult eventually(
    const std::function<std::optional<::testing::AssertionResult>()>& judge,
    std::chrono::milliseconds timeout = std::chrono::minutes(1));

// The same for captures of `window`, each given to `judge`.
[[nodiscard]] ::testing::AssertionResult eventually_captured(
    XServer& x, unsigned long window,
    const std::function<::testing::AssertionResult(const Capture&)>& judge,
    std::chrono::milliseconds timeout = std::chrono::minutes(1));

}  // namespace linetrail::testing
