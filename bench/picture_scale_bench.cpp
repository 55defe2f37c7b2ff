// What scaling the screen to a picture costs, at the sizes windows and pages show it:
// the final screen of a run, scaled whole once per frame; and what a frame of a run
// costs when only what changed is scaled (the page's canvas update, scaled and
// coloured), one frame a step.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "animation/demo_entry.h"
#include "graphics/graphics_service.h"
#include "machine/machine.h"
#include "monitor/phosphor.h"
#include "monitor/picture_scale.h"
#include "pace/step.h"
#include "web/canvas_image.h"

namespace {

using linetrail::graphics::Framebuffer;
using linetrail::monitor::PictureScaler;

const Framebuffer& final_screen() {
    static const Framebuffer screen = [] {
        linetrail::machine::Machine machine(7);
        benchmark::DoNotOptimize(machine.run(linetrail::animation::demo_entry));
        return machine.graphics().screen();
    }();
    return screen;
}

void scale(benchmark::State& state) {
    const auto width = static_cast<int>(state.range(0));
    const auto height = static_cast<int>(state.range(1));
    const Framebuffer& screen = final_screen();
    PictureScaler scaler;
    std::vector<std::uint8_t> out;
    for (auto _ : state) {
        scaler.scale(screen, {width, height}, out);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * width * height);
}
// The screen after every step of a run.
const std::vector<Framebuffer>& step_screens() {
    static const std::vector<Framebuffer> screens = [] {
        struct Steps final : linetrail::graphics::ServiceObserver {
            void call_served(const linetrail::graphics::ServedCall& call,
                             const Framebuffer& screen) override {
                if (linetrail::pace::ends_step(call)) {
                    screens.push_back(screen);
                }
            }
            std::vector<Framebuffer> screens;
        } steps;
        linetrail::machine::Machine machine(7);
        machine.graphics().attach(steps);
        std::string name = "linetrail";
        std::vector<char*> argv{name.data(), nullptr};
        benchmark::DoNotOptimize(machine.run(linetrail::animation::demo_entry, 1, argv.data()));
        machine.graphics().detach(steps);
        return steps.screens;
    }();
    return screens;
}

void canvas_update_per_step(benchmark::State& state) {
    const linetrail::graphics::Size size{static_cast<int>(state.range(0)),
                                         static_cast<int>(state.range(1))};
    const auto& screens = step_screens();
    const auto lit = linetrail::monitor::lit_colour(linetrail::monitor::Phosphor::White);
    linetrail::web::CanvasImage image;
    std::size_t step = 0;
    benchmark::DoNotOptimize(image.update(screens.back(), size, lit));
    for (auto _ : state) {
        benchmark::DoNotOptimize(image.update(screens[step], size, lit).rgba.data());
        step = (step + 1) % screens.size();
    }
}
BENCHMARK(canvas_update_per_step)
    ->ArgNames({"width", "height"})
    ->Args({545, 409})
    ->Args({959, 719})
    ->Args({2403, 1802})
    ->Unit(benchmark::kMicrosecond);

BENCHMARK(scale)
    ->ArgNames({"width", "height"})
    ->Args({400, 300})
    ->Args({720, 348})
    ->Args({867, 650})
    ->Args({1366, 1025})
    ->Args({2560, 1920})
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
