#include "platform/interrupts.h"

namespace linetrail::platform {

InterruptVector interrupt_vector(std::uint8_t number) {
    return detail::vector_table[number];
}

void set_interrupt_vector(std::uint8_t number, InterruptVector vector) {
    detail::vector_table[number] = vector;
}

ScopedInterruptVector::ScopedInterruptVector(std::uint8_t number, InterruptVector vector)
    : number_(number), previous_(interrupt_vector(number)) {
    set_interrupt_vector(number, vector);
}

ScopedInterruptVector::~ScopedInterruptVector() {
    set_interrupt_vector(number_, previous_);
}

}  // namespace linetrail::platform
