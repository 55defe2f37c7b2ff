#include "platform/random_source.h"

#include <stdexcept>
#include <string>
#include <utility>

#include "platform/random_generator.h"

namespace linetrail::platform {
namespace {

struct RandomState {
    RandomGenerator generator;
    ScriptedRandom* script = nullptr;
};

RandomState& random_state() {
    static RandomState state;
    return state;
}

}  // namespace

void seed_random(std::uint16_t seed) {
    random_state().generator.seed(seed);
}

std::int16_t draw_random() {
    RandomState& random = random_state();
    if (ScriptedRandom* script = random.script) {
        if (script->next_ >= script->values_.size()) {
            throw std::out_of_range("random script exhausted after " +
                                    std::to_string(script->values_.size()) + " draws");
        }
        return script->values_[script->next_++];
    }
    return random.generator.draw();
}

ScriptedRandom::ScriptedRandom(std::vector<std::int16_t> values)
    : values_(std::move(values)), previous_(random_state().script) {
    random_state().script = this;
}

ScriptedRandom::~ScriptedRandom() {
    random_state().script = previous_;
}

}  // namespace linetrail::platform
