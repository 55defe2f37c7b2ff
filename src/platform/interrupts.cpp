#include "platform/interrupts.h"

namespace linetrail::platform {

InterruptVector interrupt_vector(std::uint8_t number) {
    const InterruptVector vector = detail::vector_table[number];
    return vector.handler == &detail::unserved ? InterruptVector{} : vector;
}

void set_interrupt_vector(std::uint8_t number, InterruptVector vector) {
    detail::vector_table[number] =
        vector.installed() ? vector : InterruptVector{&detail::unserved, nullptr};
}

ScopedInterruptVector::ScopedInterruptVector(std::uint8_t number, InterruptVector vector)
    : number_(number), previous_(interrupt_vector(number)) {
    set_interrupt_vector(number, vector);
}

ScopedInterruptVector::~ScopedInterruptVector() {
    set_interrupt_vector(number_, previous_);
}

}  // namespace linetrail::platform
