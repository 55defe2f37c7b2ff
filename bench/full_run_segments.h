#pragma once

#include <cstdint>
#include <vector>

namespace linetrail::bench {

// The clock reading the benchmarks fix, so that every drawer gets the same run.
inline constexpr std::uint64_t BENCH_CLOCK = 0;

// One 24h call as the program makes it: a line from the current point to an end, in
// the colour set by the last 23h.
struct Segment {
    std::int16_t x0 = 0;
    std::int16_t y0 = 0;
    std::int16_t x1 = 0;
    std::int16_t y1 = 0;
    std::uint8_t colour = 0;
};

// Runs the program once with a recording handler at interrupt 10h in place of the
// graphics service and returns every segment it drew or erased, in order.
[[nodiscard]] std::vector<Segment> record_full_run(std::uint64_t clock = BENCH_CLOCK);

}  // namespace linetrail::bench
