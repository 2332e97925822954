#pragma once
// A floating-point value with a 64-bit significand, in integer arithmetic: the double-extended
// precision of the x87 for processors without one. Every operation rounds to nearest, ties to
// even, exactly as the x87 does with its precision control at 64 bits, so a formula gives the
// same bits on every processor.
//
// Only what the lens tables and the renderer use: conversions in from binary32, binary64 and
// small integers; add, subtract, multiply, divide; conversions out by rounding to binary64 or
// binary32 and by truncation toward zero to a 32-bit integer. Zero and the normal binary64
// range only (magnitudes from 2^-1022 to below 2^1023, far beyond what the formulas reach):
// no subnormals, infinities or NaNs. A value outside that range, a division by zero and
// an integer out of range stop a constant evaluation or fail an assertion in a debug build.
#include <cassert>
#include <cstdint>
#include <type_traits>

#include "core/bit_cast.h"

namespace sphere {

// An unsigned 128-bit integer as two halves: a product of two significands, or a dividend.
struct WideUnsigned {
    std::uint64_t high = 0;
    std::uint64_t low = 0;
};

// The two 128-bit operations, in 64-bit integers only: for compilers without a 128-bit type.
struct PortableWideArithmetic {
    static constexpr WideUnsigned multiply(std::uint64_t a, std::uint64_t b) {
        constexpr std::uint64_t halfMask = 0xFFFFFFFF;
        const std::uint64_t a0 = a & halfMask, a1 = a >> 32, b0 = b & halfMask, b1 = b >> 32;
        const std::uint64_t p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
        const std::uint64_t middle = (p00 >> 32) + (p01 & halfMask) + (p10 & halfMask);
        return {p11 + (p01 >> 32) + (p10 >> 32) + (middle >> 32),
                (middle << 32) | (p00 & halfMask)};
    }

    // dividend / divisor with dividend.high < divisor, so that the quotient fits 64 bits
    static constexpr std::uint64_t divide(WideUnsigned dividend, std::uint64_t divisor,
                                          std::uint64_t& remainder) {
        std::uint64_t partial = dividend.high, rest = dividend.low, quotient = 0;
        for (int bit = 0; bit < 64; ++bit) {
            const bool carry = (partial >> 63) != 0;  // the partial remainder's 65th bit
            partial = (partial << 1) | (rest >> 63);
            rest <<= 1;
            quotient <<= 1;
            if (carry || partial >= divisor) {
                partial -= divisor;
                quotient |= 1;
            }
        }
        remainder = partial;
        return quotient;
    }
};

#if defined(__SIZEOF_INT128__)
// The same operations on the compiler's 128-bit integer, where it has one.
struct NativeWideArithmetic {
    __extension__ typedef unsigned __int128 Native;

    static constexpr WideUnsigned multiply(std::uint64_t a, std::uint64_t b) {
        const Native product = Native{a} * b;
        return {static_cast<std::uint64_t>(product >> 64), static_cast<std::uint64_t>(product)};
    }

    static constexpr std::uint64_t divide(WideUnsigned dividend, std::uint64_t divisor,
                                          std::uint64_t& remainder) {
        const Native wide = (Native{dividend.high} << 64) | dividend.low;
        remainder = static_cast<std::uint64_t>(wide % divisor);
        return static_cast<std::uint64_t>(wide / divisor);
    }
};
using WideArithmetic = NativeWideArithmetic;
#else
using WideArithmetic = PortableWideArithmetic;
#endif

template <class Wide>
class BasicSoftExtended {
public:
    constexpr BasicSoftExtended() = default;  // +0

    // Conversions in are exact.
    constexpr BasicSoftExtended(double value) {  // implicit, as for long double
        const auto bits = bit_cast<std::uint64_t>(value);
        negativeSign = (bits >> 63) != 0;
        const auto biasedExponent = static_cast<std::int32_t>((bits >> 52) & 0x7FF);
        const std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);
        if (biasedExponent == 0 && fraction == 0) return;
        assert(biasedExponent != 0 && biasedExponent != 0x7FF && "subnormal, infinite or NaN");
        significandBits = ((std::uint64_t{1} << 52) | fraction) << 11;
        unitExponent = biasedExponent - 1023 - 63;
        checkRange();
    }
    constexpr BasicSoftExtended(float value) : BasicSoftExtended(static_cast<double>(value)) {}
    constexpr BasicSoftExtended(int value) {  // implicit, as for long double
        if (value == 0) return;
        negativeSign = value < 0;
        const std::uint64_t magnitude = negativeSign
                                            ? std::uint64_t{0} - static_cast<std::uint64_t>(value)
                                            : static_cast<std::uint64_t>(value);
        const int shift = std::countl_zero(magnitude);
        significandBits = magnitude << shift;
        unitExponent = -shift;
    }

    // ±significand · 2^exponent, where significand is 0 or has its top bit set.
    static constexpr BasicSoftExtended fromParts(bool negative, std::uint64_t significand,
                                                 std::int32_t exponent) {
        BasicSoftExtended value;
        value.negativeSign = negative;
        if (significand == 0) return value;
        assert((significand >> 63) != 0 && "significand not normalised");
        value.significandBits = significand;
        value.unitExponent = exponent;
        value.checkRange();
        return value;
    }
    constexpr bool negative() const { return negativeSign; }
    constexpr std::uint64_t significand() const { return significandBits; }
    constexpr std::int32_t exponent() const { return unitExponent; }

    explicit constexpr operator double() const { return rounded<52, 1023>(); }
    explicit constexpr operator float() const { return rounded<23, 127>(); }

    // Truncation toward zero.
    explicit constexpr operator std::int32_t() const {
        if (significandBits == 0) return 0;
        assert(unitExponent < 0 && "integer out of range");
        const std::uint64_t magnitude = unitExponent <= -64 ? 0 : significandBits >> -unitExponent;
        assert(magnitude <= (negativeSign ? 0x80000000u : 0x7FFFFFFFu) && "integer out of range");
        const auto wide = static_cast<std::int64_t>(magnitude);
        return static_cast<std::int32_t>(negativeSign ? -wide : wide);
    }

    friend constexpr BasicSoftExtended operator+(BasicSoftExtended a, BasicSoftExtended b) {
        if (b.significandBits == 0) {
            // −0 + −0 is −0; every other sum of zeros is +0
            if (a.significandBits == 0) a.negativeSign = a.negativeSign && b.negativeSign;
            return a;
        }
        if (a.significandBits == 0) return b;
        if (a.unitExponent < b.unitExponent ||
            (a.unitExponent == b.unitExponent && a.significandBits < b.significandBits)) {
            const BasicSoftExtended larger = b;
            b = a;
            a = larger;
        }
        // Both significands with 62 bits below them; the bits of the smaller one shifted out
        // are kept as one sticky bit, which decides the rounding as all of them would.
        constexpr int guardBits = 62;
        const WideUnsigned larger{a.significandBits >> (64 - guardBits),
                                  a.significandBits << guardBits};
        const WideUnsigned smaller = shiftedRightSticky(
            {b.significandBits >> (64 - guardBits), b.significandBits << guardBits},
            a.unitExponent - b.unitExponent);
        WideUnsigned sum;
        if (a.negativeSign == b.negativeSign) {
            sum.low = larger.low + smaller.low;
            sum.high = larger.high + smaller.high + (sum.low < larger.low ? 1 : 0);
        } else {
            sum.low = larger.low - smaller.low;
            sum.high = larger.high - smaller.high - (larger.low < smaller.low ? 1 : 0);
            if (sum.high == 0 && sum.low == 0) return BasicSoftExtended{};  // x − x is +0
        }
        return roundedWide(a.negativeSign, a.unitExponent - guardBits, sum);
    }

    friend constexpr BasicSoftExtended operator-(BasicSoftExtended a, BasicSoftExtended b) {
        b.negativeSign = !b.negativeSign;
        return a + b;
    }

    friend constexpr BasicSoftExtended operator*(BasicSoftExtended a, BasicSoftExtended b) {
        const bool negative = a.negativeSign != b.negativeSign;
        if (a.significandBits == 0 || b.significandBits == 0) return fromParts(negative, 0, 0);
        return roundedWide(negative, a.unitExponent + b.unitExponent,
                           Wide::multiply(a.significandBits, b.significandBits));
    }

    friend constexpr BasicSoftExtended operator/(BasicSoftExtended a, BasicSoftExtended b) {
        const bool negative = a.negativeSign != b.negativeSign;
        assert(b.significandBits != 0 && "division by zero");
        if (a.significandBits == 0) return fromParts(negative, 0, 0);
        // The dividend is placed so that the quotient has exactly 64 bits; the remainder then
        // decides the rounding: above half the divisor up, below it down (it is never half).
        const bool dividendLarger = a.significandBits >= b.significandBits;
        const WideUnsigned dividend = dividendLarger ? WideUnsigned{a.significandBits >> 1,
                                                                    a.significandBits << 63}
                                                     : WideUnsigned{a.significandBits, 0};
        std::int32_t exponent = a.unitExponent - b.unitExponent - (dividendLarger ? 63 : 64);
        std::uint64_t remainder = 0;
        std::uint64_t quotient = Wide::divide(dividend, b.significandBits, remainder);
        const std::uint64_t beyondHalf = b.significandBits - remainder;
        if (remainder > beyondHalf || (remainder == beyondHalf && (quotient & 1) != 0)) {
            if (++quotient == 0) {
                quotient = std::uint64_t{1} << 63;
                ++exponent;
            }
        }
        return fromParts(negative, quotient, exponent);
    }

private:
    // The normal binary64 range: 2^-1022 ≤ significand · 2^exponent < 2^1023.
    static constexpr std::int32_t minExponent = -1022 - 63;
    static constexpr std::int32_t maxExponent = 1022 - 63;

    constexpr void checkRange() const {
        assert(unitExponent >= minExponent && unitExponent <= maxExponent && "out of range");
    }

    static constexpr WideUnsigned shiftedRightSticky(WideUnsigned value, std::int32_t shift) {
        if (shift == 0) return value;
        if (shift >= 128) return {0, (value.high | value.low) != 0 ? 1u : 0u};
        WideUnsigned result;
        std::uint64_t lost = 0;
        if (shift >= 64) {
            const int inHigh = shift - 64;
            result.low = inHigh == 0 ? value.high : value.high >> inHigh;
            lost = value.low | (inHigh == 0 ? 0 : value.high << (64 - inHigh));
        } else {
            result.high = value.high >> shift;
            result.low = (value.low >> shift) | (value.high << (64 - shift));
            lost = value.low << (64 - shift);
        }
        if (lost != 0) result.low |= 1;
        return result;
    }

    // value · 2^exponent, non-zero, rounded to a 64-bit significand.
    static constexpr BasicSoftExtended roundedWide(bool negative, std::int32_t exponent,
                                                   WideUnsigned value) {
        const int shift = value.high != 0 ? std::countl_zero(value.high)
                                          : 64 + std::countl_zero(value.low);
        if (shift >= 64) {
            value = {value.low << (shift - 64), 0};
        } else if (shift > 0) {
            value = {(value.high << shift) | (value.low >> (64 - shift)), value.low << shift};
        }
        exponent += 64 - shift;
        std::uint64_t significand = value.high;
        const bool roundBit = (value.low >> 63) != 0;
        const bool stickyBits = (value.low << 1) != 0;
        if (roundBit && (stickyBits || (significand & 1) != 0)) {
            if (++significand == 0) {
                significand = std::uint64_t{1} << 63;
                ++exponent;
            }
        }
        return fromParts(negative, significand, exponent);
    }

    // Rounded to a binary format with fractionBits and the given exponent bias.
    template <int fractionBits, int bias,
              class Result = std::conditional_t<fractionBits == 52, double, float>>
    constexpr Result rounded() const {
        using Bits = std::conditional_t<fractionBits == 52, std::uint64_t, std::uint32_t>;
        constexpr int totalBits = sizeof(Bits) * 8;
        const Bits sign = negativeSign ? Bits{1} << (totalBits - 1) : 0;
        if (significandBits == 0) return bit_cast<Result>(sign);
        constexpr int droppedBits = 63 - fractionBits;
        constexpr std::uint64_t half = std::uint64_t{1} << (droppedBits - 1);
        const std::uint64_t dropped = significandBits & ((half << 1) - 1);
        std::uint64_t kept = significandBits >> droppedBits;
        std::int32_t exponent = unitExponent + droppedBits;
        if (dropped > half || (dropped == half && (kept & 1) != 0)) {
            if (++kept == std::uint64_t{1} << (fractionBits + 1)) {
                kept >>= 1;
                ++exponent;
            }
        }
        const std::int32_t biased = exponent + fractionBits + bias;
        assert(biased >= 1 && biased <= 2 * bias && "out of range");
        const Bits fraction = static_cast<Bits>(kept) & ((Bits{1} << fractionBits) - 1);
        return bit_cast<Result>(
            static_cast<Bits>(sign | (static_cast<Bits>(biased) << fractionBits) | fraction));
    }

    bool negativeSign = false;
    std::int32_t unitExponent = 0;      // value = ±significandBits · 2^unitExponent
    std::uint64_t significandBits = 0;  // 0, or with its top bit set
};

// The project's own double-extended type.
using SoftExtended = BasicSoftExtended<WideArithmetic>;

}  // namespace sphere
