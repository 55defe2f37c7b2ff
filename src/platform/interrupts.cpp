#include "platform/interrupts.h"

#include <array>

namespace linetrail::platform {
namespace {

// The machine's vector table: one entry per interrupt number, empty at power-on.
std::array<InterruptVector, 256>& vector_table() {
    static std::array<InterruptVector, 256> table{};
    return table;
}

}  // namespace

void issue_interrupt(std::uint8_t number, RegisterFrame& frame) {
    const InterruptVector vector = vector_table()[number];
    if (vector.handler != nullptr) {
        vector.handler(vector.context, frame);
    }
}

InterruptVector interrupt_vector(std::uint8_t number) {
    return vector_table()[number];
}

void set_interrupt_vector(std::uint8_t number, InterruptVector vector) {
    vector_table()[number] = vector;
}

ScopedInterruptVector::ScopedInterruptVector(std::uint8_t number, InterruptVector vector)
    : number_(number), previous_(interrupt_vector(number)) {
    set_interrupt_vector(number, vector);
}

ScopedInterruptVector::~ScopedInterruptVector() {
    set_interrupt_vector(number_, previous_);
}

}  // namespace linetrail::platform
