#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace linetrail::platform {

// The machine's pseudo-random source: RandomGenerator (random_generator.h), seeded
// here and drawn from without being passed around. Every result lies in 0..32767.
void seed_random(std::uint16_t seed);
[[nodiscard]] std::int16_t draw_random();

inline constexpr std::int16_t RANDOM_MAX = 0x7FFF;

// While alive, draws return these values in order instead of the generator's; seeding
// is ignored. Running past the end of the script throws std::out_of_range, so a test
// that draws more than it expected fails loudly.
class ScriptedRandom {
  public:
    explicit ScriptedRandom(std::vector<std::int16_t> values);
    ~ScriptedRandom();

    ScriptedRandom(const ScriptedRandom&) = delete;
    ScriptedRandom& operator=(const ScriptedRandom&) = delete;
    ScriptedRandom(ScriptedRandom&&) = delete;
    ScriptedRandom& operator=(ScriptedRandom&&) = delete;

    [[nodiscard]] std::size_t drawn() const { return next_; }

  private:
    friend std::int16_t draw_random();

    std::vector<std::int16_t> values_;
    std::size_t next_ = 0;
    ScriptedRandom* previous_ = nullptr;
};

}  // namespace linetrail::platform
