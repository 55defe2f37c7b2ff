// LTVIDEO.COM: installs the graphics service at interrupt 10h and stays resident,
// or with /U removes the copy installed before.
//
//   LTVIDEO        installs, shows the 720 x 348 screen          ERRORLEVEL 0
//                  already installed, or no VGA: says so           ERRORLEVEL 1
//   LTVIDEO /U     removes it, puts text mode back                 ERRORLEVEL 0
//                  not installed, or no longer first at 10h        ERRORLEVEL 1
//   LTVIDEO /?     the usage                                       ERRORLEVEL 0
//   anything else  the usage                                       ERRORLEVEL 2
//
// What stays resident is the PSP and everything com.ld places before
// __resident_end: the handler, the service, the rasteriser and their stack. The
// environment's copy is freed.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "dos_calls.h"
#include "ltvideo/vga_screen.h"

extern "C" {
void ltvideo_handler();                              // service_entry.S
extern linetrail::dos::FarAddress ltvideo_previous;  // the handler before ours
extern const char ltvideo_signature[9];              // "LTVIDEO 1"
extern const std::uint8_t __resident_end[];          // com.ld
}

namespace linetrail::dos {
namespace {

constexpr std::uint8_t VIDEO = 0x10;

constexpr std::string_view USAGE =
    "LTVIDEO installs linetrail's graphics service at interrupt 10h (functions 23h\r\n"
    "and 24h) and shows its 720 x 348 screen on the VGA. Needs a 386 or later.\r\n"
    "\r\n"
    "LTVIDEO      installs it\r\n"
    "LTVIDEO /U   removes it and puts text mode back\r\n";

std::uint16_t offset_of(const void* address) {
    return static_cast<std::uint16_t>(reinterpret_cast<std::uintptr_t>(address));
}

std::uint16_t offset_of(void (*function)()) {
    return static_cast<std::uint16_t>(reinterpret_cast<std::uintptr_t>(function));
}

// Whether the program whose PSP is at `segment` is this LTVIDEO: the same image
// holds the signature at the same offset.
bool holds_signature(std::uint16_t segment) {
    const std::uint16_t at = offset_of(ltvideo_signature);
    for (std::size_t i = 0; i < sizeof ltvideo_signature; ++i) {
        if (far_byte({static_cast<std::uint16_t>(at + i), segment}) !=
            static_cast<std::uint8_t>(ltvideo_signature[i])) {
            return false;
        }
    }
    return true;
}

// The PSP segment of an installed copy, found in DOS's chain of memory blocks (a
// resident program owns the block its PSP starts): it is found there even when other
// programs have hooked interrupt 10h after it. 0 when there is none.
std::uint16_t find_installed() {
    FarAddress list;
    asm volatile("pushw %%es\n\tint $0x21\n\tmovw %%es, %1\n\tpopw %%es"
                 : "=b"(list.offset), "=r"(list.segment)
                 : "a"(std::uint16_t{0x5200})
                 : "cc");
    // The word before DOS's list of lists is the first block's segment.
    std::uint16_t block = far_word({static_cast<std::uint16_t>(list.offset - 2), list.segment});
    const std::uint16_t own = own_segment();
    for (;;) {
        const std::uint8_t kind = far_byte({0, block});
        if (kind != 'M' && kind != 'Z') {
            return 0;  // not a memory block: the chain is not what DOS keeps
        }
        const std::uint16_t owner = far_word({1, block});
        if (owner == block + 1 && owner != own && holds_signature(owner)) {
            return owner;
        }
        if (kind == 'Z') {
            return 0;
        }
        block = static_cast<std::uint16_t>(block + far_word({3, block}) + 1);
    }
}

[[noreturn]] void finish(std::string_view message, std::uint8_t status) {
    write_out(message);
    exit_program(status);
}

[[noreturn]] void install() {
    if (find_installed() != 0) {
        finish("LTVIDEO is already installed.\r\n", 1);
    }
    if (!vga_present()) {
        finish("LTVIDEO needs a VGA.\r\n", 1);
    }
    // Said before the screen changes: once it shows, DOS's output would land in it.
    write_out("LTVIDEO: graphics service installed at interrupt 10h; LTVIDEO /U removes it.\r\n");
    ltvideo_previous = interrupt_vector(VIDEO);
    show_screen();
    set_interrupt_vector(VIDEO, {offset_of(ltvideo_handler), own_segment()});

    auto& environment = *reinterpret_cast<std::uint16_t*>(program_segment_prefix + 0x2C);
    if (environment != 0 && free_memory(environment)) {
        environment = 0;
    }
    keep_resident(static_cast<std::uint16_t>((offset_of(__resident_end) + 15U) / 16U), 0);
}

[[noreturn]] void uninstall() {
    const std::uint16_t installed = find_installed();
    if (installed == 0) {
        finish("LTVIDEO is not installed.\r\n", 1);
    }
    const FarAddress ours{offset_of(ltvideo_handler), installed};
    if (interrupt_vector(VIDEO) != ours) {
        finish(
            "LTVIDEO cannot be removed: a program installed after it has taken over\r\n"
            "interrupt 10h. Remove that program first.\r\n",
            1);
    }
    const std::uint16_t at = offset_of(&ltvideo_previous);
    const FarAddress previous{far_word({at, installed}),
                              far_word({static_cast<std::uint16_t>(at + 2), installed})};
    set_interrupt_vector(VIDEO, previous);
    set_far_byte({offset_of(ltvideo_signature), installed}, 0);  // no longer a copy of us
    const bool freed = free_memory(installed);
    restore_text_mode();
    if (!freed) {
        finish("LTVIDEO removed, but DOS would not free its memory.\r\n", 1);
    }
    finish("LTVIDEO removed.\r\n", 0);
}

// The command tail without the blanks around it.
std::string_view argument() {
    std::string_view tail = command_tail();
    while (!tail.empty() && (tail.front() == ' ' || tail.front() == '\t')) {
        tail.remove_prefix(1);
    }
    while (!tail.empty() && (tail.back() == ' ' || tail.back() == '\t' || tail.back() == '\r')) {
        tail.remove_suffix(1);
    }
    return tail;
}

}  // namespace
}  // namespace linetrail::dos

extern "C" [[noreturn]] void program_main() {
    using namespace linetrail::dos;
    const std::string_view option = argument();
    if (option.empty()) {
        install();
    }
    if (option == "/U" || option == "/u") {
        uninstall();
    }
    if (option == "/?") {
        finish(USAGE, 0);
    }
    finish(USAGE, 2);
}
