#pragma once

#include <cstdint>

namespace linetrail::platform {

// Whole seconds since 1 January 1970, from DOS's date and time, which are taken as
// UTC (DOS keeps no time zone, and the program reads no environment). Right for every
// date DOS can hold, 1980-01-01 to 2099-12-31: up to 4,102,444,799, more than 31 bits.
[[nodiscard]] std::uint64_t read_calendar_clock();

// The seconds from 1970-01-01 00:00:00 to the given moment of the proleptic
// Gregorian calendar, for years 1970..2105 (month 1..12, day 1..31).
[[nodiscard]] constexpr std::uint32_t seconds_since_1970(unsigned year, unsigned month,
                                                         unsigned day, unsigned hour,
                                                         unsigned minute, unsigned second) {
    // Days before each month in a common year.
    constexpr std::uint16_t DAYS_BEFORE[12] = {0,   31,  59,  90,  120, 151,
                                               181, 212, 243, 273, 304, 334};
    const unsigned leap_days_before = (year - 1969) / 4 - (year - 1901) / 100 + (year - 1601) / 400;
    const bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
    const std::uint32_t days = (year - 1970) * 365U + leap_days_before + DAYS_BEFORE[month - 1] +
                               (leap && month > 2 ? 1 : 0) + day - 1;
    return ((days * 24U + hour) * 60U + minute) * 60U + second;
}

static_assert(seconds_since_1970(1970, 1, 1, 0, 0, 0) == 0);
static_assert(seconds_since_1970(1980, 1, 1, 0, 0, 0) == 315532800);
static_assert(seconds_since_1970(2000, 3, 1, 0, 0, 0) == 951868800);
static_assert(seconds_since_1970(2038, 1, 19, 3, 14, 8) == 2147483648U);
static_assert(seconds_since_1970(2099, 12, 31, 23, 59, 59) == 4102444799U);

}  // namespace linetrail::platform
