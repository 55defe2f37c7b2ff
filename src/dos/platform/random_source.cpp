#include "platform/random_source.h"

#include "platform/random_generator.h"

namespace linetrail::platform {
namespace {

// The generator's state: the machine's, as a C library's rand() keeps its own.
RandomGenerator generator;

}  // namespace

void seed_random(std::uint16_t seed) {
    generator.seed(seed);
}

std::int16_t draw_random() {
    return generator.draw();
}

}  // namespace linetrail::platform
