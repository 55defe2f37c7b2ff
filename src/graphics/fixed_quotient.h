#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "graphics/framebuffer.h"

namespace linetrail::graphics {

// The sequence (n + i s) / d, i = 0, 1, 2..., for n >= 0, s >= 0 and d > 0, in 32.32
// fixed point, so that its whole parts step by one addition each and no branch.
//
// FixedQuotient::of rounds the start and the step up: after i steps the value exceeds
// the exact quotient by less than (i + 1) / 2^32, while a quotient that is not whole
// lies at least 1/d below the next whole number, so the whole part is exact while
// (i + 1) d <= 2^32. A line in int16 coordinates has d < 2^17, and its sequence starts
// at its first step on the screen and takes at most 719 steps, so it is exact.
//
// FixedQuotient::of_on_screen does without the division, for a line with both ends on
// the screen, whose divisor d = 2h is even with h <= MAX_ON_SCREEN_HALF_DIVISOR: it
// multiplies n and s by r = ceil(2^32 / d) from a table. Then r d - 2^32 < d, so the
// value exceeds the exact quotient by less than (n + i s) / 2^32, which keeps the whole
// part exact while n + i s <= 2^32 / d. On the screen n, s <= 1,440, i <= 347 and
// d <= 694, so n + i s < 2^19 while 2^32 / d > 2^22.
class FixedQuotient {
  public:
    static constexpr int FRACTION_BITS = 32;
    // Half the largest divisor of a line with both ends on the screen: the divisor is
    // twice a line's major length when y-major, twice its minor length when x-major,
    // and neither exceeds the screen's height less one.
    static constexpr int MAX_ON_SCREEN_HALF_DIVISOR = Framebuffer::HEIGHT - 1;

    constexpr FixedQuotient() = default;

    static constexpr FixedQuotient of(long long numerator, long long step, long long divisor) {
        return {ceil_fixed(numerator, divisor), ceil_fixed(step, divisor)};
    }

    // 0 < half_divisor <= MAX_ON_SCREEN_HALF_DIVISOR, within the bounds above.
    static constexpr FixedQuotient of_on_screen(long long numerator, long long step,
                                                long long half_divisor) {
        const std::uint64_t reciprocal = RECIPROCALS[static_cast<std::size_t>(half_divisor)];
        return {static_cast<std::uint64_t>(numerator) * reciprocal,
                static_cast<std::uint64_t>(step) * reciprocal};
    }

    [[nodiscard]] constexpr std::uint64_t whole() const { return value_ >> FRACTION_BITS; }

    constexpr void advance() { value_ += step_; }
    constexpr void advance_by(std::uint64_t steps) { value_ += steps * step_; }
    constexpr void retreat(std::uint64_t steps) { value_ -= steps * step_; }
    // Adds a whole number, which may be negative (the arithmetic wraps).
    constexpr void offset(long long whole_part) {
        value_ += static_cast<std::uint64_t>(whole_part) << FRACTION_BITS;
    }

  private:
    constexpr FixedQuotient(std::uint64_t value, std::uint64_t step) : value_(value), step_(step) {}

    static constexpr std::uint64_t ceil_fixed(long long numerator, long long divisor) {
        const auto d = static_cast<std::uint64_t>(divisor);
        const auto n = static_cast<std::uint64_t>(numerator);
        if (n < (std::uint64_t{1} << FRACTION_BITS)) {
            return ((n << FRACTION_BITS) + d - 1) / d;
        }
        return ((n / d) << FRACTION_BITS) + (((n % d) << FRACTION_BITS) + d - 1) / d;
    }

    // ceil(2^32 / 2h) for each half divisor h; each fits 32 bits, which leaves more of
    // the first-level cache to the screen.
    static constexpr std::array<std::uint32_t, MAX_ON_SCREEN_HALF_DIVISOR + 1> RECIPROCALS = [] {
        std::array<std::uint32_t, MAX_ON_SCREEN_HALF_DIVISOR + 1> reciprocals{};
        for (std::size_t h = 1; h < reciprocals.size(); ++h) {
            const std::uint64_t divisor = 2 * std::uint64_t{h};
            reciprocals[h] = static_cast<std::uint32_t>(
                ((std::uint64_t{1} << FRACTION_BITS) + divisor - 1) / divisor);
        }
        return reciprocals;
    }();

    std::uint64_t value_ = 0;
    std::uint64_t step_ = 0;
};

}  // namespace linetrail::graphics
