#pragma once

#include <cstdint>
#include <string_view>

// DOS's own services (interrupt 21h) and far memory, for the programs' start-up,
// LTVIDEO's installer and the tests' tool. Every call is one INT 21h with its
// registers; none is used by the resident service.

namespace linetrail::dos {

// A real-mode address, segment:offset.
struct FarAddress {
    std::uint16_t offset = 0;
    std::uint16_t segment = 0;
    friend constexpr bool operator==(FarAddress, FarAddress) = default;
};

// The segment the program runs in: a .COM's code, data, stack and PSP share it.
[[nodiscard]] inline std::uint16_t own_segment() {
    std::uint16_t segment = 0;
    asm("movw %%cs, %0" : "=r"(segment));
    return segment;
}

// Writes `text` to standard output (handle 1), so that it can be redirected.
inline void write_out(std::string_view text) {
    std::uint16_t ax = 0x4000;
    asm volatile("int $0x21"
                 : "+a"(ax)
                 : "b"(std::uint16_t{1}), "c"(static_cast<std::uint16_t>(text.size())),
                   "d"(text.data())
                 : "cc", "memory");
}

[[noreturn]] inline void exit_program(std::uint8_t status) {
    asm volatile("int $0x21" : : "a"(static_cast<std::uint16_t>(0x4C00U | status)));
    __builtin_unreachable();
}

[[nodiscard]] inline FarAddress interrupt_vector(std::uint8_t number) {
    FarAddress vector;
    asm volatile("pushw %%es\n\tint $0x21\n\tmovw %%es, %1\n\tpopw %%es"
                 : "=b"(vector.offset), "=r"(vector.segment)
                 : "a"(static_cast<std::uint16_t>(0x3500U | number))
                 : "cc");
    return vector;
}

inline void set_interrupt_vector(std::uint8_t number, FarAddress vector) {
    asm volatile("pushw %%ds\n\tmovw %1, %%ds\n\tint $0x21\n\tpopw %%ds"
                 :
                 : "a"(static_cast<std::uint16_t>(0x2500U | number)), "r"(vector.segment),
                   "d"(vector.offset)
                 : "cc", "memory");
}

// Frees a block of memory DOS gave out (function 49h); false if DOS refuses.
inline bool free_memory(std::uint16_t segment) {
    std::uint16_t ax = 0x4900;
    bool failed = false;
    asm volatile("pushw %%es\n\tmovw %2, %%es\n\tint $0x21\n\tpopw %%es"
                 : "+a"(ax), "=@ccc"(failed)
                 : "r"(segment)
                 : "memory");
    return !failed;
}

// Ends the program and keeps its first `paragraphs` paragraphs (from the PSP on)
// resident (function 31h).
[[noreturn]] inline void keep_resident(std::uint16_t paragraphs, std::uint8_t status) {
    asm volatile("int $0x21"
                 :
                 : "a"(static_cast<std::uint16_t>(0x3100U | status)), "d"(paragraphs));
    __builtin_unreachable();
}

[[nodiscard]] inline std::uint8_t far_byte(FarAddress at) {
    std::uint8_t value = 0;
    asm volatile("movw %1, %%gs\n\tmovb %%gs:(%2), %0"
                 : "=q"(value)
                 : "r"(at.segment), "r"(std::uint32_t{at.offset}));
    return value;
}

[[nodiscard]] inline std::uint16_t far_word(FarAddress at) {
    std::uint16_t value = 0;
    asm volatile("movw %1, %%gs\n\tmovw %%gs:(%2), %0"
                 : "=r"(value)
                 : "r"(at.segment), "r"(std::uint32_t{at.offset}));
    return value;
}

inline void set_far_byte(FarAddress at, std::uint8_t value) {
    asm volatile("movw %0, %%gs\n\tmovb %1, %%gs:(%2)"
                 :
                 : "r"(at.segment), "q"(value), "r"(std::uint32_t{at.offset})
                 : "memory");
}

// The program segment prefix DOS builds at offset 0 of a .COM's segment (com.ld).
extern "C" std::uint8_t program_segment_prefix[0x100];

// The program's command tail (PSP:80h), as DOS passed it.
[[nodiscard]] inline std::string_view command_tail() {
    const auto* const tail = reinterpret_cast<const char*>(program_segment_prefix + 0x81);
    return {tail, program_segment_prefix[0x80]};
}

}  // namespace linetrail::dos
