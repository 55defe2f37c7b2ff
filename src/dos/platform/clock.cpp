#include "platform/clock.h"

#include <cstdint>

namespace linetrail::platform {
namespace {

struct DosDate {
    std::uint16_t year = 0;       // 1980..2099
    std::uint16_t month_day = 0;  // month in the high byte, day in the low
    friend constexpr bool operator==(DosDate, DosDate) = default;
};

struct DosTime {
    std::uint16_t hour_minute = 0;  // hour in the high byte, minute in the low
    std::uint16_t second_hundredths = 0;
};

DosDate read_date() {  // function 2Ah
    DosDate date;
    std::uint16_t ax = 0x2A00;
    asm volatile("int $0x21" : "+a"(ax), "=c"(date.year), "=d"(date.month_day) : : "cc");
    return date;
}

DosTime read_time() {  // function 2Ch
    DosTime time;
    std::uint16_t ax = 0x2C00;
    asm volatile("int $0x21"
                 : "+a"(ax), "=c"(time.hour_minute), "=d"(time.second_hundredths)
                 :
                 : "cc");
    return time;
}

}  // namespace

std::uint64_t read_calendar_clock() {
    // The date is read again after the time: if midnight passed in between, the time
    // read before it belongs to the day before, so it is read again.
    const DosDate before = read_date();
    DosTime time = read_time();
    const DosDate date = read_date();
    if (date != before) {
        time = read_time();
    }
    const auto high = [](std::uint16_t word) { return static_cast<unsigned>(word >> 8U); };
    const auto low = [](std::uint16_t word) { return static_cast<unsigned>(word & 0xFFU); };
    return seconds_since_1970(date.year, high(date.month_day), low(date.month_day),
                              high(time.hour_minute), low(time.hour_minute),
                              high(time.second_hundredths));
}

}  // namespace linetrail::platform
