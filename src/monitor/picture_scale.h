#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "graphics/framebuffer.h"
#include "graphics/rect.h"
#include "monitor/phosphor.h"

namespace linetrail::monitor {

// Width over height of the picture as shown: 4:3 like the monitor, or the screen's
// own 720:348 with square pixels.
[[nodiscard]] double picture_aspect(Aspect aspect);

// The largest rectangle of the picture's shape, in whole pixels, inside a room of
// `room` pixels, centred in it (rounded towards the top left). At least one pixel each
// way. Every display fits the picture with this.
[[nodiscard]] graphics::Rect fit_picture_rect(graphics::Size room, Aspect aspect);

// The source pixels [first, last) that target pixel `index` of `targets` covers along
// one axis of `sources` pixels. Neighbouring boxes may share a source pixel, and every
// source pixel lies in at least one box, so a box that is lit when any pixel in it is
// never loses a pixel.
struct CoverBox {
    int first = 0;
    int last = 0;
};
[[nodiscard]] CoverBox cover_box(int index, int targets, int sources);

// How an axis that is larger than the screen's is filled. Sharp: every screen pixel
// takes the same share of the target (its exact width, target / source), so rows and
// columns are equally wide, and a target pixel on the edge between two screen pixels
// takes each in proportion to how much of it it covers (at most one blended pixel at
// each edge; none at a whole multiple, where it is nearest-neighbour). Cover: the box
// rule, as when smaller (a target pixel is lit when any screen pixel it touches is).
enum class Enlarging : std::uint8_t { Sharp, Cover };

// Scales the 720 x 348 screen to a picture of width x height target pixels, giving an
// intensity per target pixel: 0 dark, 255 fully lit. An axis no larger than the screen's
// uses the box rule (an intensity of 255 where any screen pixel under it is lit, so a
// one-pixel line never vanishes however far it is shrunk); a larger axis follows
// `Enlarging`. At 720 x 348 the picture is the screen, pixel for pixel.
//
// A scaler keeps the tables for the last size it was asked for, so scaling every
// frame at one size costs no allocation; keep one scaler for as long as the picture
// is shown. Scaling only the part of the picture a changed part of the screen reaches
// costs in proportion to that part.
class PictureScaler {
  public:
    explicit PictureScaler(Enlarging enlarging = Enlarging::Sharp) : enlarging_(enlarging) {}

    // Fills `out` with size.width * size.height intensities, row by row from the top.
    // A width or height below 1 gives an empty picture.
    void scale(const graphics::Framebuffer& screen, graphics::Size size,
               std::vector<std::uint8_t>& out);

    // Given `out` holding the picture at `size` of an earlier screen that differs from
    // `screen` only inside `changed` (screen pixels), rescales the picture's pixels that
    // any of those screen pixels reach, so `out` then holds the picture of `screen`, and
    // returns them (empty when `changed` is). An `out` of another size is scaled whole,
    // and the whole picture returned.
    graphics::Rect scale(const graphics::Framebuffer& screen, graphics::Size size,
                         graphics::Rect changed, std::vector<std::uint8_t>& out);

    // The picture's pixels at `size` that the screen pixels of `changed` reach: what
    // scale() rewrites for that change.
    [[nodiscard]] graphics::Rect reach(graphics::Size size, graphics::Rect changed);

    // The pixels `part` of the picture at `size` (cut to the picture) into `out`,
    // part.width a row, row by row from its top: the intensities the whole picture
    // holds there, for time and memory in proportion to the part alone, so a picture
    // of any size can be made a band at a time. Returns the part scaled.
    graphics::Rect scale_part(const graphics::Framebuffer& screen, graphics::Size size,
                              graphics::Rect part, std::vector<std::uint8_t>& out);

  private:
    // One target pixel along an axis: the box rule's [first, last), or for a sharp
    // axis the screen pixel `first` with `weight` (of FULL) and first + 1 with the rest.
    struct Tap {
        int first = 0;
        int last = 0;
        std::uint32_t weight = 0;
    };
    struct Axis {
        int targets = 0;
        bool sharp = false;
        std::vector<Tap> taps{};
    };

    void prepare(Axis& axis, int targets, int sources) const;
    void prepare(graphics::Size size);
    // The targets [first, last) of `axis` whose taps touch sources [from, to).
    [[nodiscard]] static std::pair<int, int> targets_reaching(const Axis& axis, int from, int to);
    // Target rows and columns `region` (inside the picture), row by row, into `out`,
    // which points at the region's top left pixel and holds `stride` pixels a row.
    void scale_region(const graphics::Framebuffer& screen, graphics::Rect region, std::uint8_t* out,
                      std::ptrdiff_t stride);
    // Columns [first, last) of one screen row (or several OR-ed together) scaled
    // across, in units of FULL, into those entries of `out` (which is the picture's width).
    void scale_across(const std::uint8_t* bytes, int first, int last,
                      std::vector<std::uint32_t>& out);

    Enlarging enlarging_;
    Axis columns_;
    Axis rows_;
    std::vector<std::uint8_t> unpacked_{};  // one byte a screen pixel, and a dark one past the end
    std::vector<std::uint8_t> merged_{};
    std::vector<std::uint32_t> upper_{};
    std::vector<std::uint32_t> lower_{};
};

}  // namespace linetrail::monitor
