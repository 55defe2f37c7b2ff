// Google Benchmark timings of the drawing path: the service on the segments of a
// full run, the rasteriser by octant and by length, the dispatch alone, and the
// whole entry routine on a machine with no display.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "animation/constants.h"
#include "animation/demo_entry.h"
#include "full_run_segments.h"
#include "graphics/graphics_service.h"
#include "graphics/line_rasteriser.h"
#include "graphics/reference_line.h"
#include "platform/clock.h"
#include "platform/interrupts.h"
#include "platform/process_exit.h"
#include "screen/line_drawing.h"

namespace linetrail::bench {
namespace {

using graphics::Framebuffer;
using graphics::Ink;
using graphics::Point;

const std::vector<Segment>& full_run() {
    static const std::vector<Segment> segments = record_full_run();
    return segments;
}

// Reports the time per item (segment, line or call) beside the time per iteration.
void report_per_item(benchmark::State& state, std::size_t items_per_iteration, const char* name) {
    const auto items =
        static_cast<double>(state.iterations()) * static_cast<double>(items_per_iteration);
    state.counters[name] =
        benchmark::Counter(items, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// move_to and line_to through interrupt 10h into the service, no observer attached.
// The service is on the heap as in the peers program: where its screen lies relative
// to the stack moves this figure by up to a fifth on the machine measured.
void service_full_run(benchmark::State& state) {
    const auto& segments = full_run();
    const auto service_storage = std::make_unique<graphics::GraphicsService>();
    graphics::GraphicsService& service = *service_storage;
    const platform::ScopedInterruptVector vector(platform::VIDEO_INTERRUPT, service.vector());
    for (auto _ : state) {
        for (const Segment& s : segments) {
            screen::move_to(s.x0, s.y0, s.colour);
            screen::line_to(s.x1, s.y1);
        }
        benchmark::DoNotOptimize(service.screen().bytes().data());
        benchmark::ClobberMemory();
    }
    report_per_item(state, segments.size(), "per_segment");
}
BENCHMARK(service_full_run);

template <void (*DRAW)(Framebuffer&, Point, Point, Ink)>
void rasteriser_full_run(benchmark::State& state) {
    const auto& segments = full_run();
    Framebuffer screen;
    for (auto _ : state) {
        for (const Segment& s : segments) {
            DRAW(screen, {s.x0, s.y0}, {s.x1, s.y1}, s.colour == 0 ? Ink::Dark : Ink::Lit);
        }
        benchmark::DoNotOptimize(screen.bytes().data());
        benchmark::ClobberMemory();
    }
    report_per_item(state, segments.size(), "per_segment");
}
BENCHMARK(rasteriser_full_run<graphics::draw_line>)->Name("draw_line_full_run");

// draw_line on the full runs of all 37 animations, one after another: the lines of
// every clock, not only BENCH_CLOCK's, weigh in.
void draw_line_every_animation(benchmark::State& state) {
    static const std::vector<std::vector<Segment>> runs = [] {
        std::vector<std::vector<Segment>> all;
        for (std::uint64_t clock = 0; clock < animation::SEED_MODULUS; ++clock) {
            all.push_back(record_full_run(clock));
        }
        return all;
    }();
    const auto screen = std::make_unique<Framebuffer>();
    std::size_t segments = 0;
    for (const auto& run : runs) {
        segments += run.size();
    }
    for (auto _ : state) {
        for (const auto& run : runs) {
            for (const Segment& s : run) {
                graphics::draw_line(*screen, {s.x0, s.y0}, {s.x1, s.y1},
                                    s.colour == 0 ? Ink::Dark : Ink::Lit);
            }
        }
        benchmark::DoNotOptimize(screen->bytes().data());
        benchmark::ClobberMemory();
    }
    report_per_item(state, segments, "per_segment");
}
BENCHMARK(draw_line_every_animation);
BENCHMARK(rasteriser_full_run<graphics::draw_line_reference>)->Name("reference_full_run");

struct Line {
    Point a;
    Point b;
};

// A line of the given major length and signed minor length, placed on the screen.
Line placed(int major, int minor, bool x_major, int sx, int sy, int slot) {
    const int dx = sx * (x_major ? major : minor);
    const int dy = sy * (x_major ? minor : major);
    const int x_low = dx < 0 ? -dx : 0;
    const int x_high = Framebuffer::WIDTH - 1 - (dx > 0 ? dx : 0);
    const int y_low = dy < 0 ? -dy : 0;
    const int y_high = Framebuffer::HEIGHT - 1 - (dy > 0 ? dy : 0);
    // Spread the starts over the free range, so bit offsets and rows vary.
    const int x = x_low + (slot * 97) % (x_high - x_low + 1);
    const int y = y_low + (slot * 61) % (y_high - y_low + 1);
    return {{x, y}, {x + dx, y + dy}};
}

template <typename Lines>
void draw_lines(benchmark::State& state, const Lines& lines) {
    Framebuffer screen;
    for (auto _ : state) {
        for (std::size_t i = 0; i < lines.size(); ++i) {
            graphics::draw_line(screen, lines[i].a, lines[i].b,
                                (i & 1U) != 0 ? Ink::Dark : Ink::Lit);
        }
        benchmark::DoNotOptimize(screen.bytes().data());
        benchmark::ClobberMemory();
    }
    report_per_item(state, lines.size(), "per_line");
}

constexpr int LINES_PER_SERIES = 64;

// Octants 0..7 counter-clockwise from +x; lines 300 pixels along the major axis with
// slopes spread across the octant.
void octant(benchmark::State& state) {
    const auto index = static_cast<int>(state.range(0));
    const bool x_major = index == 0 || index == 3 || index == 4 || index == 7;
    const int sx = (index <= 1 || index >= 6) ? 1 : -1;
    const int sy = index <= 3 ? -1 : 1;
    constexpr int MAJOR = 300;
    std::vector<Line> lines;
    for (int i = 0; i < LINES_PER_SERIES; ++i) {
        const int minor =
            x_major ? i * MAJOR / (LINES_PER_SERIES - 1) : i * (MAJOR - 1) / (LINES_PER_SERIES - 1);
        lines.push_back(placed(MAJOR, minor, x_major, sx, sy, i));
    }
    draw_lines(state, lines);
}
BENCHMARK(octant)->DenseRange(0, 7);

// Lines of one major-axis length, x-major or y-major, in random directions and with
// random slopes: an x-major line costs about one window access a row, a y-major one a
// byte access a pixel.
void length(benchmark::State& state, bool x_major) {
    const auto major = static_cast<int>(state.range(0));
    std::mt19937 random(static_cast<unsigned>(major));
    std::vector<Line> lines;
    for (int i = 0; i < LINES_PER_SERIES; ++i) {
        const int minor_limit =
            std::max(0, x_major ? std::min(major, Framebuffer::HEIGHT - 1) : major - 1);
        const int minor = std::uniform_int_distribution<int>(0, minor_limit)(random);
        const int sx = (random() & 1U) != 0 ? 1 : -1;
        const int sy = (random() & 1U) != 0 ? 1 : -1;
        lines.push_back(placed(major, minor, x_major, sx, sy, i));
    }
    draw_lines(state, lines);
}
void x_major_length(benchmark::State& state) {
    length(state, true);
}
void y_major_length(benchmark::State& state) {
    length(state, false);
}

// The least of the repetitions, beside their median: on a shared machine a busy
// moment only ever adds time, so the least is the steadiest figure of the cost.
double least(const std::vector<double>& values) {
    return *std::min_element(values.begin(), values.end());
}
void x_major_lengths(benchmark::internal::Benchmark* series) {
    for (const int major : {1, 2, 4, 8, 16, 32, 64, 128, 200, 256, 347, 400, 512, 600, 719}) {
        series->Arg(major);
    }
}
void y_major_lengths(benchmark::internal::Benchmark* series) {
    for (const int major : {2, 4, 8, 16, 32, 64, 128, 200, 256, 347}) {
        series->Arg(major);
    }
}
BENCHMARK(x_major_length)->ComputeStatistics("min", least)->Apply(x_major_lengths);
BENCHMARK(y_major_length)->ComputeStatistics("min", least)->Apply(y_major_lengths);

// The cost of reaching the service: a 23h call, which only sets the current point,
// and a function number the service ignores.
// Issues one call with AX and CX as given, built the way move_to and line_to build
// their frames: out of line, from plain values, so that no call waits on the frame the
// one before handed back.
[[gnu::noinline]] void issue_video_call(std::uint16_t ax, std::uint16_t cx) {
    platform::RegisterFrame frame;
    frame.ax = ax;
    frame.cx = cx;
    platform::issue_interrupt(platform::VIDEO_INTERRUPT, frame);
}

void dispatch(benchmark::State& state, std::uint8_t function) {
    graphics::GraphicsService service;
    const platform::ScopedInterruptVector vector(platform::VIDEO_INTERRUPT, service.vector());
    const auto ax = static_cast<std::uint16_t>((unsigned{function} << 8U) | 1U);
    std::uint16_t x = 0;
    for (auto _ : state) {
        issue_video_call(ax, static_cast<std::uint16_t>(x++ & 511U));
    }
    benchmark::DoNotOptimize(service.current_point());
}
BENCHMARK_CAPTURE(dispatch, move_to_23h, std::uint8_t{0x23});
BENCHMARK_CAPTURE(dispatch, unknown_function, std::uint8_t{0x00});

// The same 23h call with one observer attached that does nothing, for comparison.
void dispatch_observed(benchmark::State& state) {
    struct Idle final : graphics::ServiceObserver {
        void call_served(const graphics::ServedCall& call, const Framebuffer& /*screen*/) override {
            benchmark::DoNotOptimize(call);
        }
    };
    Idle idle;
    graphics::GraphicsService service;
    const graphics::Attachment attached(service, idle);
    const platform::ScopedInterruptVector vector(platform::VIDEO_INTERRUPT, service.vector());
    std::int16_t x = 0;
    for (auto _ : state) {
        screen::move_to(static_cast<std::int16_t>(x++ & 511), 5, 1);
    }
}
BENCHMARK(dispatch_observed);

// The program's entry routine from seeding to exit, drawing into the service.
void entry_headless(benchmark::State& state) {
    graphics::GraphicsService service;
    const platform::ScopedInterruptVector vector(platform::VIDEO_INTERRUPT, service.vector());
    const platform::ScopedFixedClock clock(BENCH_CLOCK);
    for (auto _ : state) {
        benchmark::DoNotOptimize(platform::run_program(animation::demo_entry));
    }
    report_per_item(state, full_run().size(), "per_segment");
}
BENCHMARK(entry_headless)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace linetrail::bench

BENCHMARK_MAIN();
