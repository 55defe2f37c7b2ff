// What scaling the screen to a picture costs, at the sizes windows and pages show it:
// the final screen of a run, scaled once per frame.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "animation/demo_entry.h"
#include "machine/machine.h"
#include "monitor/picture_scale.h"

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
