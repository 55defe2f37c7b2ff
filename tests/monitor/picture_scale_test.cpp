#include "monitor/picture_scale.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "graphics/frame_diff.h"
#include "graphics/line_rasteriser.h"
#include "graphics_printers.h"

namespace linetrail::monitor {
namespace {

using graphics::Framebuffer;

// 720 by 348; the sizes in the tests below are chosen around these two numbers.
constexpr int W = Framebuffer::WIDTH;
constexpr int H = Framebuffer::HEIGHT;

using graphics::Rect;
using graphics::Size;

// Lines at random, and lone pixels in the corners and on the edges: the pixels a
// careless scaler loses first.
Framebuffer busy_screen() {
    Framebuffer screen;
    std::mt19937 random(12345);
    std::uniform_int_distribution<int> x(0, W - 1);
    std::uniform_int_distribution<int> y(0, H - 1);
    for (int i = 0; i < 12; ++i) {
        graphics::draw_line(screen, {x(random), y(random)}, {x(random), y(random)},
                            graphics::Ink::Lit);
    }
    for (const auto& [px, py] : {std::pair{0, 0}, std::pair{W - 1, H - 1}, std::pair{W - 1, 0},
                                 std::pair{0, H - 1}, std::pair{359, 1}, std::pair{1, 200}}) {
        screen.set(px, py, true);
    }
    return screen;
}

std::vector<std::uint8_t> scaled(const Framebuffer& screen, Size size,
                                 Enlarging enlarging = Enlarging::Sharp) {
    PictureScaler scaler(enlarging);
    std::vector<std::uint8_t> out;
    scaler.scale(screen, size, out);
    return out;
}

// Whether target pixel t of `targets` and source pixel s of `sources` overlap, on a
// line where both span the same length.
bool overlaps(int t, int targets, int s, int sources) {
    // Compares s / sources with (t + 1) / targets, and (s + 1) / sources with t / targets,
    // multiplied out to stay in whole numbers. The comparisons are strict, so pixels that only
    // touch at an edge do not overlap. With 2 targets over 3 sources, target 0 overlaps source 1
    // (2 < 3 and 4 > 0) but not source 2 (4 < 3 fails).
    return std::int64_t{s} * targets < std::int64_t{t + 1} * sources &&
           std::int64_t{s + 1} * targets > std::int64_t{t} * sources;
}

// Smaller each way (or equal), a target pixel is fully lit exactly when a lit screen
// pixel lies under it, and dark otherwise: no pixel is lost, none is made up.
class Shrinking : public ::testing::TestWithParam<Size> {};

TEST_P(Shrinking, LitExactlyWhereAnyScreenPixelUnderItIs) {
    const Size size = GetParam();
    const Framebuffer screen = busy_screen();
    // The two ways of enlarging must agree here, as nothing is enlarged.
    for (const Enlarging enlarging : {Enlarging::Sharp, Enlarging::Cover}) {
        const auto out = scaled(screen, size, enlarging);
        ASSERT_EQ(out.size(), static_cast<std::size_t>(size.width) * size.height);
        for (int y = 0; y < size.height; ++y) {
            for (int x = 0; x < size.width; ++x) {
                bool any = false;
                // The division rounds down to the first source row under the target row, and the
                // loop ends at the first one past it. At height 286, target row 1 starts at 348 /
                // 286 = 1, covers source rows 1 and 2, and stops at 3, since 3 * 286 is not below
                // 2 * 348.
                for (int sy = y * H / size.height; sy < H && !any; ++sy) {
                    if (!overlaps(y, size.height, sy, H)) {
                        break;
                    }
                    for (int sx = x * W / size.width; sx < W && overlaps(x, size.width, sx, W);
                         ++sx) {
                        any = any || screen.lit(sx, sy);
                    }
                }
                // Only 255 or 0 is accepted: a shrunk picture has no blended pixels.
                ASSERT_EQ(out[static_cast<std::size_t>(y) * size.width + x], any ? 255 : 0)
                    << "at " << x << "," << y << " of " << size.width << "x" << size.height;
            }
        }
    }
}

// Besides ordinary sizes: one pixel less than the screen each way, exact halves, a single pixel
// that covers everything, sizes that shrink only one axis, and the screen's own size.
INSTANTIATE_TEST_SUITE_P(Sizes, Shrinking,
                         ::testing::Values(Size{590, 286}, Size{400, 300}, Size{719, 347},
                                           Size{360, 174}, Size{37, 11}, Size{1, 1}, Size{720, 100},
                                           Size{100, 348}, Size{720, 348}));

// One full screen row (or column) lit, scaled along the axis it crosses: the
// intensities met walking along that axis.
std::vector<int> profile(Size size, bool along_rows, int line) {
    Framebuffer screen;
    if (along_rows) {
        // The line runs the whole length of the screen, so every target pixel along it should have
        // the same value and one number per position is enough.
        graphics::draw_line(screen, {0, line}, {W - 1, line}, graphics::Ink::Lit);
    } else {
        graphics::draw_line(screen, {line, 0}, {line, H - 1}, graphics::Ink::Lit);
    }
    const auto out = scaled(screen, size);
    const int length = along_rows ? size.height : size.width;
    const int across = along_rows ? size.width : size.height;
    std::vector<int> values(static_cast<std::size_t>(length));
    for (int i = 0; i < length; ++i) {
        for (int j = 0; j < across; ++j) {
            const int x = along_rows ? j : i;
            const int y = along_rows ? i : j;
            const int value = out[static_cast<std::size_t>(y) * size.width + x];
            // The first pixel across sets the value for this position, and the others must equal
            // it. The first mismatch ends the function, which keeps a bad scaler from reporting
            // thousands of failures.
            if (j == 0) {
                values[static_cast<std::size_t>(i)] = value;
            } else if (value != values[static_cast<std::size_t>(i)]) {
                ADD_FAILURE() << "a lit line is uneven along its length at " << x << "," << y;
                return values;
            }
        }
    }
    return values;
}

// Larger along an axis, every screen row (column) is equally tall (wide): a run of
// fully lit pixels with at most one blended pixel at each end, whose light adds up to
// the row's exact height, target / source. Smaller, the box rule holds.
class Axes : public ::testing::TestWithParam<Size> {};

TEST_P(Axes, RowsAndColumnsEquallyTallWhenLargerAndNeverLostWhenSmaller) {
    const Size size = GetParam();
    for (const bool along_rows : {true, false}) {
        const int sources = along_rows ? H : W;
        const int targets = along_rows ? size.height : size.width;
        // Both edges, their neighbours, and two lines inside, where rounding falls differently.
        for (const int line : {0, 1, sources / 2, sources / 3, sources - 2, sources - 1}) {
            const auto values = profile(size, along_rows, line);
            const std::string where = std::string(along_rows ? "row " : "column ") +
                                      std::to_string(line) + " at " + std::to_string(size.width) +
                                      "x" + std::to_string(size.height);
            // Decided for each axis by itself: at 590x443 the columns shrink while the rows grow.
            if (targets <= sources) {
                for (int t = 0; t < targets; ++t) {
                    EXPECT_EQ(values[static_cast<std::size_t>(t)],
                              overlaps(t, targets, line, sources) ? 255 : 0)
                        << where << ", target " << t;
                }
                continue;
            }
            int first = 0;
            // Finds the start of the lit run. If the line was lost altogether, `first` reaches
            // `targets`, the light stays 0 and the height check below fails.
            while (first < targets && values[static_cast<std::size_t>(first)] == 0) {
                ++first;
            }
            int end = first;
            int light = 0;
            while (end < targets && values[static_cast<std::size_t>(end)] != 0) {
                light += values[static_cast<std::size_t>(end)];
                ++end;
            }
            // Past the end of the run everything must be dark, otherwise one source line would
            // appear as two.
            for (int t = end; t < targets; ++t) {
                ASSERT_EQ(values[static_cast<std::size_t>(t)], 0) << where << ": lit twice";
            }
            // Leaves out the first and last pixel of the run, the only two that may be blended.
            for (int t = first + 1; t + 1 < end; ++t) {
                ASSERT_EQ(values[static_cast<std::size_t>(t)], 255) << where << ": blend inside";
            }
            // For rows at 720x540 this is 540 / 348, about 1.55. Row 1 then spans 1.55 to 3.10 and
            // touches target pixels 1, 2 and 3, which is just the limit of 1 + 2 pixels, and their
            // light together should come to about 1.55 full pixels.
            const double height = static_cast<double>(targets) / sources;
            EXPECT_NEAR(light / 255.0, height, 0.02) << where;
            EXPECT_LE(end - first, static_cast<int>(height) + 2) << where;
        }
    }
}

// Includes sizes one pixel above the screen, an exact doubling, one that grows a single axis and
// one that shrinks both.
INSTANTIATE_TEST_SUITE_P(Sizes, Axes,
                         ::testing::Values(Size{720, 540}, Size{1024, 768}, Size{1366, 1025},
                                           Size{721, 349}, Size{590, 443}, Size{2732, 1300},
                                           Size{1440, 696}, Size{400, 300}));

TEST(PictureScaler, WholeMultiplesAreNearestNeighbourAndOneToOneIsTheScreen) {
    const Framebuffer screen = busy_screen();
    for (const int factor : {1, 2, 3}) {
        const Size size{W * factor, H * factor};
        const auto out = scaled(screen, size);
        ASSERT_EQ(out.size(), static_cast<std::size_t>(size.width) * size.height);
        for (int y = 0; y < size.height; ++y) {
            for (int x = 0; x < size.width; ++x) {
                // Whole division maps each block back to its source pixel: at factor 3, target
                // columns 3, 4 and 5 all show source column 1. No blending is allowed.
                ASSERT_EQ(out[static_cast<std::size_t>(y) * size.width + x],
                          screen.lit(x / factor, y / factor) ? 255 : 0)
                    << "at " << x << "," << y << " times " << factor;
            }
        }
    }
}

TEST(PictureScaler, ALonePixelEnlargedStaysBrightWhereverItFalls) {
    // Off whole multiples a pixel may straddle target pixels each way, but some target
    // pixel keeps at least a quarter of its light, and all of it adds up to its area.
    for (const Size size : {Size{1000, 500}, Size{721, 349}, Size{1366, 1025}}) {
        for (const auto& [px, py] :
             {std::pair{0, 0}, std::pair{W - 1, H - 1}, std::pair{333, 171}}) {
            Framebuffer screen;
            screen.set(px, py, true);
            const auto out = scaled(screen, size);
            int brightest = 0;
            int light = 0;
            for (const std::uint8_t value : out) {
                // The type is spelled out because the arguments are an int and a byte, which
                // std::max would not accept together.
                brightest = std::max<int>(brightest, value);
                light += value;
            }
            // The share of the target that one screen pixel should fill, in target pixels: at
            // 1000x500 it is 1000 / 720 * 500 / 348, about 2.0.
            const double area = static_cast<double>(size.width) / W * size.height / H;
            // The worst place is a pixel centred on a corner of the target grid at a scale close
            // to 1, as at 721x349: it splits into four parts of about a quarter, and a quarter of
            // 255 is about 64.
            EXPECT_GE(brightest, 64)
                << px << "," << py << " at " << size.width << "x" << size.height;
            EXPECT_NEAR(light / 255.0, area, 0.05) << px << "," << py << " at " << size.width;
        }
    }
}

TEST(PictureScaler, ReusedAcrossSizesAndRejectsEmpty) {
    const Framebuffer screen = busy_screen();
    PictureScaler scaler;
    std::vector<std::uint8_t> out;
    for (const Size size : {Size{1024, 768}, Size{400, 300}, Size{1024, 768}}) {
        scaler.scale(screen, size, out);
        EXPECT_EQ(out, scaled(screen, size)) << size.width << "x" << size.height;
    }
    scaler.scale(screen, Size{0, 300}, out);
    EXPECT_TRUE(out.empty());
    scaler.scale(screen, Size{300, -1}, out);
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(scaler.scale(screen, Size{0, 300}, Rect{0, 0, 5, 5}, out), Rect{});
    EXPECT_TRUE(out.empty());
}

// A run's steps, one after another: each changes a few segments' worth of the screen,
// and the picture rescaled only where the change reaches must be the picture of the
// new screen, at every kind of size (smaller, larger, mixed, whole multiples).
class ChangedRegion : public ::testing::TestWithParam<Size> {};

TEST_P(ChangedRegion, RescalingWhereTheChangeReachesGivesTheWholePicture) {
    const Size size = GetParam();
    std::mt19937 random(777);
    std::uniform_int_distribution<int> x(0, W - 1);
    std::uniform_int_distribution<int> y(0, H - 1);
    std::uniform_int_distribution<int> near(-40, 40);
    Framebuffer screen = busy_screen();
    PictureScaler scaler;
    std::vector<std::uint8_t> out;
    EXPECT_EQ(scaler.scale(screen, size, Rect{3, 3, 1, 1}, out),
              (Rect{0, 0, size.width, size.height}))
        << "a picture of no size yet is scaled whole";
    for (int step = 0; step < 40; ++step) {
        const Framebuffer before = screen;
        const graphics::Point a{x(random), y(random)};
        const graphics::Point b{a.x + near(random), a.y + near(random)};
        graphics::draw_line(screen, a, b, step % 3 == 0 ? graphics::Ink::Dark : graphics::Ink::Lit);
        const auto changed = graphics::changed_rect(before, screen);
        if (!changed) {
            continue;
        }
        const std::vector<std::uint8_t> earlier = out;
        const Rect rect = scaler.scale(screen, size, *changed, out);
        ASSERT_EQ(out, scaled(screen, size))
            << "step " << step << ", change " << ::testing::PrintToString(*changed);
        EXPECT_EQ(rect, scaler.reach(size, *changed));
        // Nothing outside the returned rectangle was touched.
        for (int py = 0; py < size.height; ++py) {
            for (int px = 0; px < size.width; ++px) {
                const auto i = static_cast<std::size_t>(py) * size.width + px;
                if (out[i] != earlier[i]) {
                    ASSERT_TRUE(px >= rect.x && px < rect.right() && py >= rect.y &&
                                py < rect.bottom())
                        << px << "," << py << " changed outside " << ::testing::PrintToString(rect);
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, ChangedRegion,
                         ::testing::Values(Size{720, 348}, Size{400, 300}, Size{37, 11},
                                           Size{1366, 1025}, Size{1440, 696}, Size{1000, 200},
                                           Size{300, 700}, Size{721, 349}));

// A picture made a part at a time (as a window too large to hold whole is drawn, band
// by band) is the whole picture: every part, wherever it lies, holds exactly the
// pixels the whole picture holds there, whatever parts one scaler made before.
class Parts : public ::testing::TestWithParam<Size> {};

TEST_P(Parts, EachPartIsTheWholePictureWhereItLies) {
    const Size size = GetParam();
    const Framebuffer screen = busy_screen();
    const auto whole = scaled(screen, size);
    const int w = size.width;
    const int h = size.height;
    const Rect parts[] = {
        {0, 0, w, h},                       // all of it
        {0, 0, w, 1},                       // the first row
        {0, h - 1, w, 1},                   // the last row
        {w - 1, 0, 1, h},                   // the last column
        {0, h / 3, w, std::max(h / 7, 1)},  // a band
        {w / 2, h / 2, (w + 1) / 2, (h + 1) / 2},
        {w / 4, 1, std::max(w / 3, 1), std::max(h - 2, 1)},
        {-5, h - 2, w + 10, 9},  // cut to the picture
    };
    PictureScaler scaler;
    std::vector<std::uint8_t> out;
    for (const Rect& asked : parts) {
        const Rect part = scaler.scale_part(screen, size, asked, out);
        const std::string where =
            ::testing::PrintToString(asked) + " of " + std::to_string(w) + "x" + std::to_string(h);
        ASSERT_EQ(part, graphics::intersected(asked, {0, 0, w, h})) << where;
        ASSERT_EQ(out.size(), static_cast<std::size_t>(part.width) * part.height) << where;
        for (int y = 0; y < part.height; ++y) {
            for (int x = 0; x < part.width; ++x) {
                ASSERT_EQ(out[static_cast<std::size_t>(y) * part.width + x],
                          whole[static_cast<std::size_t>(part.y + y) * w + part.x + x])
                    << where << " at " << x << "," << y;
            }
        }
    }
    EXPECT_EQ(scaler.scale_part(screen, size, {w, 0, 5, 5}, out), Rect{}) << "beside the picture";
    EXPECT_TRUE(out.empty());
}

INSTANTIATE_TEST_SUITE_P(Sizes, Parts,
                         ::testing::Values(Size{720, 348}, Size{400, 300}, Size{37, 11},
                                           Size{1366, 1025}, Size{1440, 696}, Size{300, 700},
                                           Size{721, 349}, Size{2160, 1044}, Size{1, 1}));

// At the largest picture X allows (a 32767 x 32767 window, and the pictures that fit
// it), far too large to make whole, bands at its corners and across its middle hold
// what the screen shows there: every picture pixel wholly inside one screen pixel is
// that pixel, lit or dark. Every offset and size on the way is far past what a 32-bit
// product of two of them could hold.
TEST(PictureScaler, BandsOfTheLargestPictureHoldTheScreen) {
    const Framebuffer screen = busy_screen();
    PictureScaler scaler;
    std::vector<std::uint8_t> out;
    // The screen pixel a target pixel lies wholly inside, along one axis, if it does.
    const auto inside = [](int t, int targets, int sources) -> std::optional<int> {
        const std::int64_t first = std::int64_t{t} * sources / targets;
        if ((std::int64_t{t} + 1) * sources > (first + 1) * targets) {
            return std::nullopt;
        }
        return static_cast<int>(first);
    };
    for (const Size size :
         {Size{32767, 32767}, fit_picture_rect({32767, 32767}, Aspect::Monitor).size(),
          fit_picture_rect({32767, 32767}, Aspect::Square).size()}) {
        const int w = size.width;
        const int h = size.height;
        for (const Rect band : {Rect{0, 0, w, 3}, Rect{0, h / 2, w, 4}, Rect{0, h - 3, w, 3},
                                Rect{w - 64, h - 64, 64, 64}}) {
            const std::string where = ::testing::PrintToString(band) + " of " + std::to_string(w) +
                                      "x" + std::to_string(h);
            ASSERT_EQ(scaler.scale_part(screen, size, band, out), band) << where;
            int judged = 0;
            for (int y = 0; y < band.height; ++y) {
                const auto sy = inside(band.y + y, h, H);
                for (int x = 0; x < band.width && sy; ++x) {
                    const auto sx = inside(band.x + x, w, W);
                    if (!sx) {
                        continue;
                    }
                    ++judged;
                    ASSERT_EQ(out[static_cast<std::size_t>(y) * band.width + x],
                              screen.lit(*sx, *sy) ? 255 : 0)
                        << where << " at " << x << "," << y;
                }
            }
            EXPECT_GT(judged, band.width * band.height / 2) << where;
        }
        // The corner pixels are lit on the screen, so the picture's are.
        ASSERT_EQ(scaler.scale_part(screen, size, {w - 1, h - 1, 1, 1}, out),
                  (Rect{w - 1, h - 1, 1, 1}));
        EXPECT_EQ(out[0], 255) << w << "x" << h;
    }
}

// What one screen pixel reaches: its own target pixels, and nothing more.
struct ReachCase {
    Size size;
    Rect changed;
    Rect expected;
};

TEST(PictureScaler, ReachIsTheTargetsTheChangedPixelsTouch) {
    const ReachCase cases[] = {
        {{720, 348}, {10, 20, 1, 1}, {10, 20, 1, 1}},   // one to one
        {{1440, 696}, {10, 20, 3, 2}, {20, 40, 6, 4}},  // twice
        {{360, 174}, {11, 21, 1, 1}, {5, 10, 1, 1}},    // half: boxes of two
        {{360, 174}, {10, 20, 2, 2}, {5, 10, 1, 1}},
        {{1080, 348}, {1, 0, 1, 1}, {1, 0, 2, 1}},   // 1.5 across: a shared target
        {{720, 348}, {-5, -5, 7, 7}, {0, 0, 2, 2}},  // clipped to the screen
        {{720, 348}, {700, 300, 100, 100}, {700, 300, 20, 48}},
        {{720, 348}, {10, 10, 0, 5}, {}},   // no pixel
        {{720, 348}, {800, 10, 5, 5}, {}},  // off the screen
    };
    PictureScaler scaler;
    for (const ReachCase& c : cases) {
        EXPECT_EQ(scaler.reach(c.size, c.changed), c.expected)
            << ::testing::PrintToString(c.changed) << " at " << ::testing::PrintToString(c.size);
    }
}

struct FitCase {
    int width;
    int height;
    Aspect aspect;
    Rect expected;
};

// gtest shows a case as what it fits, instead of a dump of its bytes.
void PrintTo(const FitCase& c, std::ostream* out) {
    *out << c.width << "x" << c.height << ", "
         << (c.aspect == Aspect::Monitor ? "monitor" : "square");
}

class Fit : public ::testing::TestWithParam<FitCase> {};

TEST_P(Fit, LargestCentredPictureOfTheShape) {
    const FitCase& c = GetParam();
    EXPECT_EQ(fit_picture_rect({c.width, c.height}, c.aspect), c.expected)
        << c.width << "x" << c.height;
}

INSTANTIATE_TEST_SUITE_P(
    Rooms, Fit,
    ::testing::Values(FitCase{1366, 650, Aspect::Monitor, {249, 0, 867, 650}},    // by height
                      FitCase{1000, 2000, Aspect::Monitor, {0, 625, 1000, 750}},  // by width
                      FitCase{720, 348, Aspect::Square, {0, 0, 720, 348}},
                      FitCase{0, 0, Aspect::Monitor, {0, 0, 1, 1}},
                      // The largest window X allows.
                      FitCase{32767, 32767, Aspect::Monitor, {0, 4096, 32767, 24575}},
                      FitCase{32767, 32767, Aspect::Square, {0, 8465, 32767, 15837}},
                      FitCase{1, 1000, Aspect::Square, {0, 499, 1, 1}}));

}  // namespace
}  // namespace linetrail::monitor
