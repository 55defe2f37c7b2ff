// What recording costs: the capture during a run (which a paced display must not
// feel) and the encoding after it.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "animation/demo_entry.h"
#include "machine/machine.h"
#include "monitor/phosphor.h"
#include "recording/frame_capture.h"
#include "recording/gif_encoder.h"

namespace {

using linetrail::machine::Machine;
using linetrail::recording::FrameCapture;
using linetrail::recording::FrameTiming;

constexpr std::int64_t STEPS_IN_A_RUN = std::int64_t{150} * 15;

void run(Machine& machine) {
    benchmark::DoNotOptimize(machine.run(linetrail::animation::demo_entry));
}

void run_alone(benchmark::State& state) {
    for (auto _ : state) {
        Machine machine(7);
        run(machine);
    }
    state.SetItemsProcessed(state.iterations() * STEPS_IN_A_RUN);
}
BENCHMARK(run_alone)->Unit(benchmark::kMillisecond);

void run_with_capture(benchmark::State& state) {
    for (auto _ : state) {
        Machine machine(7);
        FrameCapture capture(1);
        const linetrail::graphics::Attachment attached(machine.graphics(), capture);
        run(machine);
        capture.finish(machine.graphics().screen());
        benchmark::DoNotOptimize(capture.frames().data());
    }
    state.SetItemsProcessed(state.iterations() * STEPS_IN_A_RUN);
}
BENCHMARK(run_with_capture)->Unit(benchmark::kMillisecond);

void encode_run(benchmark::State& state) {
    Machine machine(7);
    FrameCapture capture(1);
    {
        const linetrail::graphics::Attachment attached(machine.graphics(), capture);
        run(machine);
    }
    capture.finish(machine.graphics().screen());
    const FrameTiming timing(50);
    std::size_t bytes = 0;
    for (auto _ : state) {
        const auto gif = linetrail::recording::encode_gif(
            capture.frames(), timing,
            linetrail::monitor::lit_colour(linetrail::monitor::Phosphor::White));
        bytes = gif.size();
        benchmark::DoNotOptimize(gif.data());
    }
    state.counters["gif_bytes"] = static_cast<double>(bytes);
    state.SetItemsProcessed(state.iterations() *
                            static_cast<std::int64_t>(capture.frames().size()));
}
BENCHMARK(encode_run)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
