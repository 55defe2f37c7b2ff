#pragma once

#include <array>
#include <cstdint>

#include "platform/registers.h"

namespace linetrail::platform {

// A handler serves one interrupt vector. It is a plain function with a context
// pointer rather than a virtual interface, so issuing an interrupt costs one
// indirect call and nothing else. It takes the registers as the caller set them and
// returns them as it leaves them: eight bytes by value, so that they travel in a
// machine register, not through memory.
struct InterruptVector {
    using Handler = RegisterFrame (*)(void* context, RegisterFrame frame);

    Handler handler = nullptr;
    void* context = nullptr;

    [[nodiscard]] bool installed() const { return handler != nullptr; }
};

inline constexpr std::uint8_t VIDEO_INTERRUPT = 0x10;

namespace detail {
// What an empty vector runs: nothing, as on a machine that lacks the service. Empty
// vectors point here rather than at null, so that issuing an interrupt needs no test.
inline RegisterFrame unserved(void* /*context*/, RegisterFrame frame) {
    return frame;
}

// The machine's vector table: one entry per interrupt number, empty at power-on.
// Defined here so that issuing an interrupt is inlined into its caller and costs
// the handler's indirect call alone.
constinit inline std::array<InterruptVector, 256> vector_table = [] {
    std::array<InterruptVector, 256> table{};
    table.fill({&unserved, nullptr});
    return table;
}();
}  // namespace detail

// Issues software interrupt `number` with `frame`: the handler installed at that
// vector runs and may change the frame. With no handler installed nothing happens.
inline void issue_interrupt(std::uint8_t number, RegisterFrame& frame) {
    const InterruptVector vector = detail::vector_table[number];
    frame = vector.handler(vector.context, frame);
}

[[nodiscard]] InterruptVector interrupt_vector(std::uint8_t number);
void set_interrupt_vector(std::uint8_t number, InterruptVector vector);

// Installs a handler for its own lifetime and puts back whatever was there before.
class ScopedInterruptVector {
  public:
    ScopedInterruptVector(std::uint8_t number, InterruptVector vector);
    ~ScopedInterruptVector();

    ScopedInterruptVector(const ScopedInterruptVector&) = delete;
    ScopedInterruptVector& operator=(const ScopedInterruptVector&) = delete;
    ScopedInterruptVector(ScopedInterruptVector&&) = delete;
    ScopedInterruptVector& operator=(ScopedInterruptVector&&) = delete;

  private:
    std::uint8_t number_;
    InterruptVector previous_;
};

}  // namespace linetrail::platform
