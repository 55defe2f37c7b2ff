// LTTEST.COM: what the DOS tests need inside DOSBox, one command a run:
//
//   LTTEST CLOCK YYYY MM DD HH MM SS FILE   sets DOS's date (function 2Bh) and the
//       BIOS's time of day (int 1Ah function 01h: DOSBox's DOS cannot set the time),
//       then writes the date and time DOS reads back, "YYYY-MM-DD HH:MM:SS", to FILE
//   LTTEST DUMP FILE    writes the VGA's registers and its four planes to FILE
//       (the layout is vga_dump.h's on the host side)
//   LTTEST BIOS FILE    writes what int 10h function 0Fh returns (AX, then BX with
//       BL cleared) and the int 10h vector (offset, segment), each as four hex digits
//   LTTEST TICKS FILE   writes the BIOS's timer ticks since midnight (18.2 a second),
//       in decimal, for timing runs
//   LTTEST MODE HH      sets BIOS video mode HH (hex)
//   LTTEST FILL         fills the four planes at A000h with a pattern of its own
//   LTTEST HOOK         stays resident with a handler at int 10h that passes every
//       call on to the one before it (resident/hook.S): a program hooked after LTVIDEO
//   LTTEST RETFLAGS     stays resident with a handler at int 10h that answers
//       function 0Fh with RETF 2, the flags as they are at its return, and passes every
//       other call on (resident/hook.S): a BIOS of that kind, under LTVIDEO
//   LTTEST REGS FILE    calls int 10h function 0Fh with every general register
//       loaded with a pattern (registers.S) and writes every register it gives back:
//       "EAX=... EBX=... ECX=... EDX=... ESI=... EDI=... EBP=... FLAGS=..." (the
//       flags' status and control bits), then "ESP DS ES FS GS", each "kept" or not
//   LTTEST REENTER FILE draws lines on row 100 through int 10h (from (0, 100), lit)
//       while a timer handler calls the service again during them (reentry.S), until
//       it has tried five times or five seconds have passed; writes "ATTEMPTS N" and
//       "REGISTERS KEPT" or "REGISTERS CHANGED" for what those calls gave back
//   LTTEST WATCHKEY     stays resident with a handler at int 16h that notes, at the
//       first wait for a key, what is on the screen (resident/key_watch.S)
//   LTTEST KEYSEEN FILE writes what the watcher noted, "SEEN n CHARACTERS n START hhhh
//       VECTOR oooo:ssss HASH hhhhhhhh", and removes it (ERRORLEVEL 1 if it is not first
//       at int 16h)
//   LTTEST KEY          puts a key (the space bar) in the BIOS's keyboard buffer
//   LTTEST KEYS FILE    writes how many keys wait in the keyboard buffer, 0 or 1
//
// ERRORLEVEL 0 when done, 1 when DOS refused, 2 for a command it does not know.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "dos_calls.h"
#include "io_ports.h"

extern "C" {
void lttest_hook();  // resident/hook.S
void lttest_flags_handler();
extern linetrail::dos::FarAddress lttest_hook_previous;
void lttest_key_watch();  // resident/key_watch.S
extern linetrail::dos::FarAddress lttest_key_watch_previous;
extern std::uint8_t lttest_key_seen[12];
void lttest_call_0f();  // registers.S
extern std::uint16_t lttest_0f_given[20];
extern std::uint16_t lttest_0f_segments_before[4];
extern std::uint32_t lttest_0f_esp_before;
extern std::uint32_t lttest_0f_esp_after;
void lttest_tick();  // reentry.S
extern linetrail::dos::FarAddress lttest_tick_previous;
extern volatile std::uint16_t lttest_attempts;
extern volatile std::uint8_t lttest_in_service;
extern volatile std::uint8_t lttest_nested_changed;
extern const std::uint8_t __resident_end[];  // com.ld
}

namespace linetrail::dos {
namespace {

struct Arguments {
    static constexpr std::size_t MAX = 8;
    std::string_view words[MAX];
    std::size_t count = 0;
};

Arguments split(std::string_view text) {
    Arguments arguments;
    while (arguments.count < Arguments::MAX) {
        while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
            text.remove_prefix(1);
        }
        if (text.empty() || text.front() == '\r') {
            break;
        }
        std::size_t length = 0;
        while (length < text.size() && text[length] != ' ' && text[length] != '\t' &&
               text[length] != '\r') {
            ++length;
        }
        arguments.words[arguments.count++] = text.substr(0, length);
        text.remove_prefix(length);
    }
    return arguments;
}

unsigned parse(std::string_view digits, unsigned base) {
    unsigned value = 0;
    for (const char c : digits) {
        const unsigned digit = c >= '0' && c <= '9'   ? static_cast<unsigned>(c - '0')
                               : c >= 'A' && c <= 'F' ? static_cast<unsigned>(c - 'A' + 10)
                               : c >= 'a' && c <= 'f' ? static_cast<unsigned>(c - 'a' + 10)
                                                      : base;
        if (digit >= base) {
            exit_program(2);
        }
        value = value * base + digit;
    }
    return value;
}

// A file, created or emptied, written through DOS's handle functions.
class File {
  public:
    explicit File(std::string_view name) {
        char path[64] = {};
        for (std::size_t i = 0; i < name.size() && i + 1 < sizeof path; ++i) {
            path[i] = name[i];
        }
        std::uint16_t ax = 0x3C00;
        bool failed = false;
        asm volatile("int $0x21" : "+a"(ax), "=@ccc"(failed) : "c"(0), "d"(path) : "memory");
        if (failed) {
            exit_program(1);
        }
        handle_ = ax;
    }
    ~File() {
        std::uint16_t ax = 0x3E00;
        asm volatile("int $0x21" : "+a"(ax) : "b"(handle_) : "cc");
    }
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    File(File&&) = delete;
    File& operator=(File&&) = delete;

    // `count` bytes from segment:offset.
    void write(FarAddress from, std::uint16_t count) {
        std::uint16_t ax = 0x4000;
        bool failed = false;
        asm volatile("pushw %%ds\n\tmovw %3, %%ds\n\tint $0x21\n\tpopw %%ds"
                     : "+a"(ax), "=@ccc"(failed)
                     : "b"(handle_), "r"(from.segment), "c"(count), "d"(from.offset)
                     : "memory");
        if (failed || ax != count) {
            exit_program(1);
        }
    }
    void write(std::string_view text) {
        write({static_cast<std::uint16_t>(reinterpret_cast<std::uintptr_t>(text.data())),
               own_segment()},
              static_cast<std::uint16_t>(text.size()));
    }

  private:
    std::uint16_t handle_ = 0;
};

std::uint8_t read_indexed(std::uint16_t port, std::uint8_t index) {
    out_byte(port, index);
    return in_byte(static_cast<std::uint16_t>(port + 1));
}

std::uint8_t read_attribute(std::uint8_t index) {
    static_cast<void>(in_byte(0x3DA));
    out_byte(0x3C0, static_cast<std::uint8_t>(index | 0x20U));  // the display keeps its palette
    const std::uint8_t value = in_byte(0x3C1);
    static_cast<void>(in_byte(0x3DA));
    return value;
}

void append_hex(char*& at, unsigned value, int digits) {
    for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) {
        *at++ = "0123456789ABCDEF"[(value >> static_cast<unsigned>(shift)) & 0xFU];
    }
}

void append_decimal(char*& at, unsigned value, int digits) {
    for (int i = digits - 1; i >= 0; --i) {
        at[i] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
    at += digits;
}

constexpr std::uint16_t VIDEO_SEGMENT = 0xA000;

void set_clock(const Arguments& arguments) {
    const unsigned year = parse(arguments.words[1], 10);
    const unsigned month = parse(arguments.words[2], 10);
    const unsigned day = parse(arguments.words[3], 10);
    const std::uint32_t seconds =
        (parse(arguments.words[4], 10) * 60U + parse(arguments.words[5], 10)) * 60U +
        parse(arguments.words[6], 10);
    std::uint16_t ax = 0x2B00;
    asm volatile("int $0x21"
                 : "+a"(ax)
                 : "c"(static_cast<std::uint16_t>(year)),
                   "d"(static_cast<std::uint16_t>(month << 8U | day))
                 : "cc");
    if ((ax & 0xFFU) != 0) {
        exit_program(1);
    }
    // The timer ticks 1193180 / 65536 times a second. The first tick at or after the
    // second's start: DOS reads it back as that second (and a few hundredths).
    const std::uint64_t scaled = std::uint64_t{seconds} * 1193180U;
    const auto ticks = static_cast<std::uint32_t>((scaled + 65535U) / 65536U);
    std::uint16_t ah = 0x0100;
    asm volatile("int $0x1A"
                 : "+a"(ah)
                 : "c"(static_cast<std::uint16_t>(ticks >> 16U)),
                   "d"(static_cast<std::uint16_t>(ticks & 0xFFFFU))
                 : "cc");

    std::uint16_t year_read = 0;
    std::uint16_t month_day = 0;
    std::uint16_t hour_minute = 0;
    std::uint16_t second = 0;
    ax = 0x2A00;
    asm volatile("int $0x21" : "+a"(ax), "=c"(year_read), "=d"(month_day) : : "cc");
    ax = 0x2C00;
    asm volatile("int $0x21" : "+a"(ax), "=c"(hour_minute), "=d"(second) : : "cc");
    char text[20];
    char* at = text;
    append_decimal(at, year_read, 4);
    *at++ = '-';
    append_decimal(at, month_day >> 8U, 2);
    *at++ = '-';
    append_decimal(at, month_day & 0xFFU, 2);
    *at++ = ' ';
    append_decimal(at, hour_minute >> 8U, 2);
    *at++ = ':';
    append_decimal(at, hour_minute & 0xFFU, 2);
    *at++ = ':';
    append_decimal(at, second >> 8U, 2);
    File file(arguments.words[7]);
    file.write({text, static_cast<std::size_t>(at - text)});
}

void dump(std::string_view name) {
    std::uint8_t header[64] = {};
    header[0] = in_byte(0x3CC);
    for (std::uint8_t i = 0; i < 5; ++i) {
        header[1 + i] = read_indexed(0x3C4, i);
    }
    for (std::uint8_t i = 0; i < 25; ++i) {
        header[6 + i] = read_indexed(0x3D4, i);
    }
    for (std::uint8_t i = 0; i < 9; ++i) {
        header[31 + i] = read_indexed(0x3CE, i);
    }
    for (std::uint8_t i = 0; i < 21; ++i) {
        header[40 + i] = read_attribute(i);
    }
    File file(name);
    file.write(
        {static_cast<std::uint16_t>(reinterpret_cast<std::uintptr_t>(header)), own_segment()},
        sizeof header);
    // Each plane, through read mode 0 with the plane selected; the graphics
    // controller's registers are put back after.
    const std::uint8_t read_map = header[31 + 4];
    const std::uint8_t mode = header[31 + 5];
    out_byte(0x3CE, 5);
    out_byte(0x3CF, static_cast<std::uint8_t>(mode & ~0x08U));
    for (std::uint8_t plane = 0; plane < 4; ++plane) {
        out_byte(0x3CE, 4);
        out_byte(0x3CF, plane);
        file.write({0x0000, VIDEO_SEGMENT}, 0x8000);
        file.write({0x8000, VIDEO_SEGMENT}, 0x8000);
    }
    out_byte(0x3CE, 4);
    out_byte(0x3CF, read_map);
    out_byte(0x3CE, 5);
    out_byte(0x3CF, mode);
}

void report_bios(std::string_view name) {
    std::uint16_t ax = 0x0F00;
    std::uint16_t bx = 0;
    asm volatile("int $0x10" : "+a"(ax), "=b"(bx) : : "cc", "cx", "dx", "si", "di");
    const FarAddress vector = interrupt_vector(0x10);
    char text[19];
    char* at = text;
    append_hex(at, ax, 4);
    *at++ = ' ';
    append_hex(at, bx & 0xFF00U, 4);  // BH, the page: BL holds nothing
    *at++ = ' ';
    append_hex(at, vector.offset, 4);
    *at++ = ' ';
    append_hex(at, vector.segment, 4);
    File file(name);
    file.write({text, static_cast<std::size_t>(at - text)});
}

void report_ticks(std::string_view name) {
    std::uint16_t high = 0;
    std::uint16_t low = 0;
    std::uint16_t ax = 0x0000;
    asm volatile("int $0x1A" : "+a"(ax), "=c"(high), "=d"(low) : : "cc");
    std::uint32_t ticks = std::uint32_t{high} << 16U | low;
    char text[10];
    char* at = text + sizeof text;
    do {
        *--at = static_cast<char>('0' + ticks % 10);
        ticks /= 10;
    } while (ticks != 0);
    File file(name);
    file.write({at, static_cast<std::size_t>(text + sizeof text - at)});
}

void set_mode(unsigned mode) {
    std::uint16_t ax = static_cast<std::uint16_t>(mode & 0xFFU);
    asm volatile("int $0x10" : "+a"(ax) : : "cc", "memory", "bx", "cx", "dx", "si", "di");
}

// Every plane gets a pattern of its own that no two neighbouring bytes share.
void fill() {
    for (std::uint8_t plane = 0; plane < 4; ++plane) {
        out_byte(0x3C4, 2);
        out_byte(0x3C5, static_cast<std::uint8_t>(1U << plane));
        for (std::uint32_t offset = 0; offset < 0x10000; ++offset) {
            set_far_byte({static_cast<std::uint16_t>(offset), VIDEO_SEGMENT},
                         static_cast<std::uint8_t>(offset * 7U + plane * 61U + 1U));
        }
    }
    out_byte(0x3C4, 2);
    out_byte(0x3C5, 0x0F);
}

std::uint16_t offset_of(const volatile void* address) {
    return static_cast<std::uint16_t>(reinterpret_cast<std::uintptr_t>(address));
}

std::uint16_t offset_of(void (*function)()) {
    return static_cast<std::uint16_t>(reinterpret_cast<std::uintptr_t>(function));
}

[[noreturn]] void stay_resident() {
    keep_resident(static_cast<std::uint16_t>((offset_of(__resident_end) + 15U) / 16U), 0);
}

[[noreturn]] void hook(void (*handler)()) {
    lttest_hook_previous = interrupt_vector(0x10);
    set_interrupt_vector(0x10, {offset_of(handler), own_segment()});
    stay_resident();
}

void append_text(char*& at, std::string_view text) {
    for (const char c : text) {
        *at++ = c;
    }
}

void report_registers(std::string_view name) {
    lttest_call_0f();
    static constexpr std::string_view GENERAL[] = {
        "EAX=", " EBX=", " ECX=", " EDX=", " ESI=", " EDI=", " EBP="};
    char text[160];
    char* at = text;
    for (std::size_t i = 0; i < 7; ++i) {
        append_text(at, GENERAL[i]);
        append_hex(at, lttest_0f_given[4 + 2 * i + 1], 4);
        append_hex(at, lttest_0f_given[4 + 2 * i], 4);
    }
    // CF PF AF ZF SF TF IF DF OF: what a handler hands back in the flags.
    append_text(at, " FLAGS=");
    append_hex(at, lttest_0f_given[18] & 0x0FD5U, 4);
    append_text(at,
                lttest_0f_esp_after == lttest_0f_esp_before ? "\r\nESP kept" : "\r\nESP changed");
    static constexpr std::string_view SEGMENTS[] = {" DS ", " ES ", " FS ", " GS "};
    for (std::size_t i = 0; i < 4; ++i) {
        append_text(at, SEGMENTS[i]);
        append_text(at, lttest_0f_given[i] == lttest_0f_segments_before[i] ? "kept" : "changed");
    }
    File file(name);
    file.write({text, static_cast<std::size_t>(at - text)});
}

std::uint16_t timer_ticks() {
    return far_word({0x006C, 0x0040});  // the BIOS's count, 18.2 a second
}

void reenter(std::string_view name) {
    lttest_tick_previous = interrupt_vector(0x1C);
    set_interrupt_vector(0x1C, {offset_of(&lttest_tick), own_segment()});
    std::uint16_t ax = 0x2301;
    asm volatile("int $0x10" : "+a"(ax) : "c"(0), "d"(100) : "cc", "memory");
    const std::uint16_t start = timer_ticks();
    bool rightwards = true;
    while (lttest_attempts < 5 && static_cast<std::uint16_t>(timer_ticks() - start) < 91) {
        // With interrupts off from before the INT until the flag is clear again, a tick
        // that finds the flag set comes while the service is drawing this line.
        asm volatile(
            "cli\n\tmovb $1, lttest_in_service\n\tint $0x10\n\t"
            "movb $0, lttest_in_service\n\tsti"
            :
            : "a"(std::uint16_t{0x2400}), "c"(static_cast<std::uint16_t>(rightwards ? 719 : 0)),
              "d"(std::uint16_t{100})
            : "cc", "memory");
        rightwards = !rightwards;
    }
    set_interrupt_vector(0x1C, lttest_tick_previous);
    char text[40];
    char* at = text;
    append_text(at, "ATTEMPTS ");
    append_decimal(at, lttest_attempts, lttest_attempts < 10 ? 1 : lttest_attempts < 100 ? 2 : 5);
    append_text(at, lttest_nested_changed != 0 ? "\r\nREGISTERS CHANGED" : "\r\nREGISTERS KEPT");
    File file(name);
    file.write({text, static_cast<std::size_t>(at - text)});
}

[[noreturn]] void watch_key() {
    lttest_key_watch_previous = interrupt_vector(0x16);
    set_interrupt_vector(0x16, {offset_of(&lttest_key_watch), own_segment()});
    stay_resident();
}

void report_key_seen(std::string_view name) {
    const FarAddress vector = interrupt_vector(0x16);
    if (vector.offset != offset_of(&lttest_key_watch)) {
        exit_program(1);
    }
    const std::uint16_t watcher = vector.segment;
    const auto byte = [&](std::size_t i) {
        return far_byte({static_cast<std::uint16_t>(offset_of(lttest_key_seen) + i), watcher});
    };
    const auto word = [&](std::size_t i) {
        return far_word({static_cast<std::uint16_t>(offset_of(lttest_key_seen) + i), watcher});
    };
    const std::uint16_t previous = offset_of(&lttest_key_watch_previous);
    set_interrupt_vector(0x16, {far_word({previous, watcher}),
                                far_word({static_cast<std::uint16_t>(previous + 2), watcher})});
    char text[80];
    char* at = text;
    append_text(at, "SEEN ");
    append_decimal(at, byte(0), 1);
    append_text(at, " CHARACTERS ");
    append_decimal(at, byte(1) + 1U, 3);
    append_text(at, " START ");
    append_hex(at, word(2), 4);
    append_text(at, " VECTOR ");
    append_hex(at, word(4), 4);
    *at++ = ':';
    append_hex(at, word(6), 4);
    append_text(at, " HASH ");
    append_hex(at, word(10), 4);
    append_hex(at, word(8), 4);
    File file(name);
    file.write({text, static_cast<std::size_t>(at - text)});
    if (!free_memory(watcher)) {
        exit_program(1);
    }
}

void press_space() {
    std::uint16_t ax = 0x0500;
    asm volatile("int $0x16" : "+a"(ax) : "c"(std::uint16_t{0x3920}) : "cc");
    if ((ax & 0xFFU) != 0) {
        exit_program(1);  // the buffer is full
    }
}

void report_keys(std::string_view name) {
    bool none = false;
    std::uint16_t ax = 0x0100;
    asm volatile("int $0x16" : "+a"(ax), "=@ccz"(none) : : "cc");
    File file(name);
    file.write(none ? "0" : "1");
}

}  // namespace
}  // namespace linetrail::dos

extern "C" [[noreturn]] void program_main() {
    using namespace linetrail::dos;
    const Arguments arguments = split(command_tail());
    const std::string_view command = arguments.words[0];
    if (command == "CLOCK" && arguments.count == 8) {
        set_clock(arguments);
    } else if (command == "DUMP" && arguments.count == 2) {
        dump(arguments.words[1]);
    } else if (command == "BIOS" && arguments.count == 2) {
        report_bios(arguments.words[1]);
    } else if (command == "TICKS" && arguments.count == 2) {
        report_ticks(arguments.words[1]);
    } else if (command == "MODE" && arguments.count == 2) {
        set_mode(linetrail::dos::parse(arguments.words[1], 16));
    } else if (command == "HOOK" && arguments.count == 1) {
        hook(&lttest_hook);
    } else if (command == "RETFLAGS" && arguments.count == 1) {
        hook(&lttest_flags_handler);
    } else if (command == "REGS" && arguments.count == 2) {
        report_registers(arguments.words[1]);
    } else if (command == "REENTER" && arguments.count == 2) {
        reenter(arguments.words[1]);
    } else if (command == "WATCHKEY" && arguments.count == 1) {
        watch_key();
    } else if (command == "KEYSEEN" && arguments.count == 2) {
        report_key_seen(arguments.words[1]);
    } else if (command == "KEY" && arguments.count == 1) {
        press_space();
    } else if (command == "KEYS" && arguments.count == 2) {
        report_keys(arguments.words[1]);
    } else if (command == "FILL" && arguments.count == 1) {
        fill();
    } else {
        exit_program(2);
    }
    exit_program(0);
}
