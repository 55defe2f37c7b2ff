// 64-bit division, which a 32-bit x86 has no instruction for and GCC leaves to
// libgcc, of which there is no 16-bit build: the calls GCC emits for it (the
// seed's clock modulo 37; the rasteriser's quotients, two a line, and its clipping of
// lines that reach off the screen): by the 386's 64-by-32-bit division where the
// divisor fits 32 bits, as every one of those does, else by restoring division one
// quotient bit at a time.
#include <cstdint>

namespace {

struct Division {
    std::uint64_t quotient;
    std::uint64_t remainder;
};

// Divisor must not be 0 (as for the hardware's division, the callers never pass it).
Division divide(std::uint64_t dividend, std::uint64_t divisor) {
    if ((divisor >> 32U) == 0) {
        // Long division in base 2^32: the high half by the divisor, then the remainder
        // and the low half together by the 386's DIV, whose quotient fits 32 bits as
        // the remainder is below the divisor. Every quotient the rasteriser needs.
        const auto d = static_cast<std::uint32_t>(divisor);
        const auto high = static_cast<std::uint32_t>(dividend >> 32U);
        auto low = static_cast<std::uint32_t>(dividend);
        std::uint32_t remainder = high % d;
        asm("divl %2" : "+a"(low), "+d"(remainder) : "rm"(d) : "cc");
        return {std::uint64_t{high / d} << 32U | low, remainder};
    }
    std::uint64_t quotient = 0;
    std::uint64_t remainder = 0;
    for (int bit = 63; bit >= 0; --bit) {
        remainder = (remainder << 1U) | ((dividend >> static_cast<unsigned>(bit)) & 1U);
        if (remainder >= divisor) {
            remainder -= divisor;
            quotient |= std::uint64_t{1} << static_cast<unsigned>(bit);
        }
    }
    return {quotient, remainder};
}

std::uint64_t magnitude(std::int64_t value) {
    return value < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(value)
                     : static_cast<std::uint64_t>(value);
}

std::int64_t with_sign(std::uint64_t value, bool negative) {
    return static_cast<std::int64_t>(negative ? std::uint64_t{0} - value : value);
}

}  // namespace

extern "C" {

std::uint64_t __udivdi3(std::uint64_t dividend, std::uint64_t divisor) {
    return divide(dividend, divisor).quotient;
}

std::uint64_t __umoddi3(std::uint64_t dividend, std::uint64_t divisor) {
    return divide(dividend, divisor).remainder;
}

std::uint64_t __udivmoddi4(std::uint64_t dividend, std::uint64_t divisor,
                           std::uint64_t* remainder) {
    const Division division = divide(dividend, divisor);
    if (remainder != nullptr) {
        *remainder = division.remainder;
    }
    return division.quotient;
}

// C++ division truncates towards zero; the remainder takes the dividend's sign.
std::int64_t __divdi3(std::int64_t dividend, std::int64_t divisor) {
    return with_sign(divide(magnitude(dividend), magnitude(divisor)).quotient,
                     (dividend < 0) != (divisor < 0));
}

std::int64_t __moddi3(std::int64_t dividend, std::int64_t divisor) {
    return with_sign(divide(magnitude(dividend), magnitude(divisor)).remainder, dividend < 0);
}

}  // extern "C"
