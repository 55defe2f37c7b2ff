#pragma once

#include <cstdint>

#include "platform/registers.h"

namespace linetrail::platform {

// A handler serves one interrupt vector. It is a plain function with a context
// pointer rather than a virtual interface, so issuing an interrupt costs one
// indirect call and nothing else.
struct InterruptVector {
    using Handler = void (*)(void* context, RegisterFrame& frame);

    Handler handler = nullptr;
    void* context = nullptr;

    [[nodiscard]] bool installed() const { return handler != nullptr; }
};

inline constexpr std::uint8_t VIDEO_INTERRUPT = 0x10;

// Issues software interrupt `number` with `frame`: the handler installed at that
// vector runs and may change the frame. With no handler installed nothing happens,
// as on a machine that lacks the service.
void issue_interrupt(std::uint8_t number, RegisterFrame& frame);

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
