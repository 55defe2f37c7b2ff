// linetrail-peers: draws the segments of one full run with our service and with the
// libraries people would pick for aliased lines on a small raster, in one process,
// and prints one table of the median time per segment and each drawer's ratio to
// ours.
//
// Usage: linetrail-peers [ROUNDS]   (default 15: samples of each drawer)
#include <SDL.h>
#include <cairo.h>
#include <gd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "full_run_segments.h"
#include "graphics/framebuffer.h"
#include "graphics/graphics_service.h"
#include "graphics/line_rasteriser.h"
#include "graphics/reference_line.h"
#include "platform/interrupts.h"
#include "screen/line_drawing.h"

namespace linetrail::bench {
namespace {

using graphics::Framebuffer;
using graphics::Ink;
constexpr int WIDTH = Framebuffer::WIDTH;
constexpr int HEIGHT = Framebuffer::HEIGHT;

// One way of drawing the whole segment list. A pass is one virtual call, so the
// per-segment cost is the drawer's own.
class Drawer {
  public:
    explicit Drawer(std::string name) : name_(std::move(name)) {}
    virtual ~Drawer() = default;
    Drawer(const Drawer&) = delete;
    Drawer& operator=(const Drawer&) = delete;
    Drawer(Drawer&&) = delete;
    Drawer& operator=(Drawer&&) = delete;

    [[nodiscard]] const std::string& name() const { return name_; }
    virtual void draw(const std::vector<Segment>& segments) = 0;
    // Lit pixels on the screen now: a check that the drawer really drew.
    [[nodiscard]] virtual long lit_pixels() = 0;

  private:
    std::string name_;
};

long count_framebuffer(const Framebuffer& screen) {
    return static_cast<long>(screen.lit_count());
}

class ServiceDrawer final : public Drawer {
  public:
    ServiceDrawer()
        : Drawer("linetrail service: move_to/line_to via int 10h"),
          vector_(platform::VIDEO_INTERRUPT, service_.vector()) {}
    void draw(const std::vector<Segment>& segments) override {
        for (const Segment& s : segments) {
            screen::move_to(s.x0, s.y0, s.colour);
            screen::line_to(s.x1, s.y1);
        }
    }
    long lit_pixels() override { return count_framebuffer(service_.screen()); }

  private:
    graphics::GraphicsService service_;
    platform::ScopedInterruptVector vector_;
};

template <void (*DRAW)(Framebuffer&, graphics::Point, graphics::Point, Ink)>
class RasteriserDrawer final : public Drawer {
  public:
    explicit RasteriserDrawer(std::string name) : Drawer(std::move(name)) {}
    void draw(const std::vector<Segment>& segments) override {
        for (const Segment& s : segments) {
            DRAW(screen_, {s.x0, s.y0}, {s.x1, s.y1}, s.colour == 0 ? Ink::Dark : Ink::Lit);
        }
    }
    long lit_pixels() override { return count_framebuffer(screen_); }

  private:
    Framebuffer screen_;
};

[[noreturn]] void fail(const std::string& what) {
    static_cast<void>(std::fprintf(stderr, "linetrail-peers: %s\n", what.c_str()));
    std::exit(1);
}

struct SdlSurfaceDeleter {
    void operator()(SDL_Surface* surface) const { SDL_FreeSurface(surface); }
};
struct SdlRendererDeleter {
    void operator()(SDL_Renderer* renderer) const { SDL_DestroyRenderer(renderer); }
};

// SDL2's software renderer drawing into a surface of the given pixel format.
class SdlDrawer final : public Drawer {
  public:
    SdlDrawer(std::uint32_t format, const char* line_method, const std::string& label)
        : Drawer("SDL2 software renderer, " + label) {
        SDL_SetHint(SDL_HINT_RENDER_LINE_METHOD, line_method);
        surface_.reset(
            SDL_CreateRGBSurfaceWithFormat(0, WIDTH, HEIGHT, SDL_BITSPERPIXEL(format), format));
        if (!surface_) {
            fail(std::string("SDL surface: ") + SDL_GetError());
        }
        if (SDL_ISPIXELFORMAT_INDEXED(format)) {
            const std::array<SDL_Color, 2> colours{{{0, 0, 0, 255}, {255, 255, 255, 255}}};
            SDL_SetPaletteColors(surface_->format->palette, colours.data(), 0, 2);
        }
        renderer_.reset(SDL_CreateSoftwareRenderer(surface_.get()));
        if (!renderer_) {
            fail(std::string("SDL renderer: ") + SDL_GetError());
        }
        SDL_SetRenderDrawColor(renderer_.get(), 0, 0, 0, 255);
        SDL_RenderClear(renderer_.get());
        SDL_RenderFlush(renderer_.get());
    }
    void draw(const std::vector<Segment>& segments) override {
        SDL_Renderer* renderer = renderer_.get();
        for (const Segment& s : segments) {
            const Uint8 level = s.colour == 0 ? 0 : 255;
            SDL_SetRenderDrawColor(renderer, level, level, level, 255);
            SDL_RenderDrawLine(renderer, s.x0, s.y0, s.x1, s.y1);
        }
        // The renderer batches its commands; the pass is drawn only once flushed.
        SDL_RenderFlush(renderer);
    }
    long lit_pixels() override {
        const SDL_PixelFormat* format = surface_->format;
        const std::uint32_t black = SDL_MapRGB(format, 0, 0, 0);
        long lit = 0;
        for (int y = 0; y < HEIGHT; ++y) {
            const auto* row = static_cast<const std::uint8_t*>(surface_->pixels) +
                              static_cast<std::ptrdiff_t>(y) * surface_->pitch;
            for (int x = 0; x < WIDTH; ++x) {
                std::uint32_t pixel = 0;
                std::memcpy(&pixel, row + static_cast<std::ptrdiff_t>(x) * format->BytesPerPixel,
                            format->BytesPerPixel);
                lit += pixel != black ? 1 : 0;
            }
        }
        return lit;
    }

  private:
    std::unique_ptr<SDL_Surface, SdlSurfaceDeleter> surface_;
    std::unique_ptr<SDL_Renderer, SdlRendererDeleter> renderer_;
};

struct GdImageDeleter {
    void operator()(gdImage* image) const { gdImageDestroy(image); }
};

// libgd drawing on a two-colour palette image.
class GdDrawer final : public Drawer {
  public:
    GdDrawer()
        : Drawer("libgd gdImageLine, two-colour palette image"),
          image_(gdImageCreate(WIDTH, HEIGHT)) {
        if (!image_) {
            fail("gdImageCreate failed");
        }
        dark_ = gdImageColorAllocate(image_.get(), 0, 0, 0);
        lit_ = gdImageColorAllocate(image_.get(), 255, 255, 255);
    }
    void draw(const std::vector<Segment>& segments) override {
        gdImage* image = image_.get();
        for (const Segment& s : segments) {
            gdImageLine(image, s.x0, s.y0, s.x1, s.y1, s.colour == 0 ? dark_ : lit_);
        }
    }
    long lit_pixels() override {
        long lit = 0;
        for (int y = 0; y < HEIGHT; ++y) {
            for (int x = 0; x < WIDTH; ++x) {
                lit += gdImageGetPixel(image_.get(), x, y) == lit_ ? 1 : 0;
            }
        }
        return lit;
    }

  private:
    std::unique_ptr<gdImage, GdImageDeleter> image_;
    int dark_ = 0;
    int lit_ = 0;
};

struct CairoSurfaceDeleter {
    void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
struct CairoDeleter {
    void operator()(cairo_t* context) const { cairo_destroy(context); }
};

// cairo on a one-bit (A1) surface, antialiasing off, one-pixel strokes through the
// pixel centres.
class CairoDrawer final : public Drawer {
  public:
    CairoDrawer()
        : Drawer("cairo A1 surface, antialias none, 1-pixel stroke"),
          surface_(cairo_image_surface_create(CAIRO_FORMAT_A1, WIDTH, HEIGHT)),
          context_(cairo_create(surface_.get())) {
        if (cairo_status(context_.get()) != CAIRO_STATUS_SUCCESS) {
            fail("cairo_create failed");
        }
        cairo_set_antialias(context_.get(), CAIRO_ANTIALIAS_NONE);
        cairo_set_line_width(context_.get(), 1.0);
        cairo_set_operator(context_.get(), CAIRO_OPERATOR_SOURCE);
    }
    void draw(const std::vector<Segment>& segments) override {
        cairo_t* cr = context_.get();
        for (const Segment& s : segments) {
            cairo_set_source_rgba(cr, 0, 0, 0, s.colour == 0 ? 0.0 : 1.0);
            cairo_move_to(cr, s.x0 + 0.5, s.y0 + 0.5);
            cairo_line_to(cr, s.x1 + 0.5, s.y1 + 0.5);
            cairo_stroke(cr);
        }
    }
    long lit_pixels() override {
        cairo_surface_flush(surface_.get());
        const unsigned char* data = cairo_image_surface_get_data(surface_.get());
        const int stride = cairo_image_surface_get_stride(surface_.get());
        long lit = 0;
        for (int y = 0; y < HEIGHT; ++y) {
            for (int i = 0; i < WIDTH / 8; ++i) {
                lit += std::popcount(data[static_cast<std::ptrdiff_t>(y) * stride + i]);
            }
        }
        return lit;
    }

  private:
    std::unique_ptr<cairo_surface_t, CairoSurfaceDeleter> surface_;
    std::unique_ptr<cairo_t, CairoDeleter> context_;
};

using Clock = std::chrono::steady_clock;

struct Timing {
    long passes = 1;                  // per sample
    std::vector<double> per_segment;  // ns, one a sample

    [[nodiscard]] double median() const {
        std::vector<double> sorted = per_segment;
        std::sort(sorted.begin(), sorted.end());
        return sorted[sorted.size() / 2];
    }
    [[nodiscard]] double fastest() const {
        return *std::min_element(per_segment.begin(), per_segment.end());
    }
};

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Enough whole passes over the list that one sample takes at least 20 ms.
long passes_per_sample(Drawer& drawer, const std::vector<Segment>& segments) {
    drawer.draw(segments);  // warm caches and lazy set-up
    const auto start = Clock::now();
    drawer.draw(segments);
    return std::max(1L, static_cast<long>(std::ceil(0.02 / std::max(seconds_since(start), 1e-9))));
}

void take_sample(Drawer& drawer, const std::vector<Segment>& segments, Timing& timing) {
    const auto start = Clock::now();
    for (long pass = 0; pass < timing.passes; ++pass) {
        drawer.draw(segments);
    }
    timing.per_segment.push_back(seconds_since(start) * 1e9 / static_cast<double>(timing.passes) /
                                 static_cast<double>(segments.size()));
}

// What the list asks of a drawer: pixels and framebuffer bytes per segment.
void describe(const std::vector<Segment>& segments) {
    long draws = 0;
    double pixels = 0;
    double bytes = 0;
    Framebuffer screen;
    for (const Segment& s : segments) {
        draws += s.colour != 0 ? 1 : 0;
        pixels += std::max(std::abs(s.x1 - s.x0), std::abs(s.y1 - s.y0)) + 1;
        graphics::draw_line_reference(screen, {s.x0, s.y0}, {s.x1, s.y1}, Ink::Lit);
        const auto all = screen.bytes();
        bytes += static_cast<double>(
            std::count_if(all.begin(), all.end(), [](std::uint8_t b) { return b != 0; }));
        screen.clear();
    }
    const auto n = static_cast<double>(segments.size());
    std::printf(
        "Segments of one full run: %zu (%ld draws, %zu erases), %.1f pixels and %.1f "
        "framebuffer bytes each on average\n\n",
        segments.size(), draws, segments.size() - static_cast<std::size_t>(draws), pixels / n,
        bytes / n);
}

}  // namespace
}  // namespace linetrail::bench

int main(int argc, char* argv[]) {
    using namespace linetrail::bench;
    int rounds = 15;
    if (argc > 1) {
        const std::string_view text(argv[1]);
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), rounds);
        if (argc > 2 || error != std::errc{} || end != text.data() + text.size() || rounds < 1) {
            static_cast<void>(std::fputs("usage: linetrail-peers [ROUNDS]\n", stderr));
            return 2;
        }
    }
    const std::vector<Segment> segments = record_full_run();
    describe(segments);

    std::vector<std::unique_ptr<Drawer>> drawers;
    drawers.push_back(std::make_unique<ServiceDrawer>());
    drawers.push_back(std::make_unique<RasteriserDrawer<linetrail::graphics::draw_line>>(
        "linetrail draw_line, called directly"));
    drawers.push_back(std::make_unique<RasteriserDrawer<linetrail::graphics::draw_line_reference>>(
        "per-pixel reference rasteriser (one-bit buffer)"));
    drawers.push_back(
        std::make_unique<SdlDrawer>(SDL_PIXELFORMAT_ARGB8888, "1", "32-bit surface, point method"));
    drawers.push_back(
        std::make_unique<SdlDrawer>(SDL_PIXELFORMAT_ARGB8888, "2", "32-bit surface, line method"));
    drawers.push_back(
        std::make_unique<SdlDrawer>(SDL_PIXELFORMAT_INDEX8, "2", "8-bit surface, line method"));
    drawers.push_back(std::make_unique<GdDrawer>());
    drawers.push_back(std::make_unique<CairoDrawer>());

    // Samples are taken in rounds, one of every drawer a round, so that a busy
    // moment of the machine slows every drawer alike rather than one of them.
    std::vector<Timing> timings(drawers.size());
    for (std::size_t i = 0; i < drawers.size(); ++i) {
        timings[i].passes = passes_per_sample(*drawers[i], segments);
    }
    for (int round = 0; round < rounds; ++round) {
        for (std::size_t i = 0; i < drawers.size(); ++i) {
            take_sample(*drawers[i], segments, timings[i]);
        }
    }
    const double ours = timings.front().median();
    std::printf(
        "| drawer | ns per segment (median) | fastest sample | samples x passes | "
        "times our service | lit pixels after |\n");
    std::printf("|---|---:|---:|---:|---:|---:|\n");
    for (std::size_t i = 0; i < drawers.size(); ++i) {
        std::printf("| %s | %.1f | %.1f | %zu x %ld | %.2f | %ld |\n", drawers[i]->name().c_str(),
                    timings[i].median(), timings[i].fastest(), timings[i].per_segment.size(),
                    timings[i].passes, timings[i].median() / ours, drawers[i]->lit_pixels());
    }
    return 0;
}
