// SoftExtended on its own, on every processor: the two forms of its 128-bit integer arithmetic
// agree, and its roundings land where round-to-nearest-even puts them.
#include "core/soft_extended.h"

#include <gtest/gtest.h>

#include <random>

namespace sphere {
namespace {

using PortableSoftExtended = BasicSoftExtended<PortableWideArithmetic>;

constexpr std::uint64_t topBit = std::uint64_t{1} << 63;

// 1 + 2^-63: the smallest value above 1
constexpr SoftExtended justAboveOne = SoftExtended::fromParts(false, topBit | 1, -63);

// Each a constant evaluation: an operation outside the range would not compile.
static_assert(static_cast<double>(SoftExtended{1} / 3) == 1.0 / 3);
static_assert(static_cast<std::int32_t>(SoftExtended{-7} / 2) == -3);
static_assert(static_cast<float>(SoftExtended{0.1f}) == 0.1f);
// 1 + 2^-64 is halfway between 1 and its successor: even wins, which is 1
static_assert((SoftExtended{1} + SoftExtended::fromParts(false, topBit, -127)).significand() ==
              topBit);
// (1 + 2^-63) + 2^-64 is halfway again: now the even neighbour is the one above
static_assert((justAboveOne + SoftExtended::fromParts(false, topBit, -127)).significand() ==
              topBit + 2);
// 1 − 2^-64 is exact: below 1 the steps are half as wide
static_assert((SoftExtended{1} - SoftExtended::fromParts(false, topBit, -127)).significand() ==
              ~std::uint64_t{0});

TEST(SoftExtended, SignedZerosFollowTheRoundingRules) {
    const SoftExtended minusZero{-0.0};
    EXPECT_FALSE((SoftExtended{0.5} - 0.5).negative());  // x − x is +0
    EXPECT_TRUE((minusZero + minusZero).negative());
    EXPECT_FALSE((minusZero + 0.0).negative());
    EXPECT_TRUE((minusZero * 3).negative());
    EXPECT_TRUE((SoftExtended{0.0} / -3).negative());
    EXPECT_TRUE(std::signbit(static_cast<double>(minusZero)));
    EXPECT_EQ(static_cast<std::int32_t>(minusZero), 0);
}

TEST(SoftExtended, ConversionsOutRoundToNearestEvenAndTruncateTowardZero) {
    struct Case {
        std::uint64_t significand;
        double nearest;  // of significand · 2^-63
    };
    const std::uint64_t ulp = std::uint64_t{1} << 11;  // of binary64, in the 64-bit significand
    const Case cases[] = {
        {topBit + ulp / 2, 1.0},                  // halfway, 1 is even
        {topBit + ulp / 2 + 1, 1.0 + 0x1p-52},    // just above halfway
        {topBit + ulp + ulp / 2, 1.0 + 0x1p-51},  // halfway, the upper is even
        {~std::uint64_t{0}, 2.0},                 // carries into the exponent
        {topBit + ulp / 2 - 1, 1.0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(static_cast<double>(SoftExtended::fromParts(false, c.significand, -63)),
                  c.nearest)
            << std::hex << c.significand;
        EXPECT_EQ(static_cast<double>(SoftExtended::fromParts(true, c.significand, -63)),
                  -c.nearest);
    }
    EXPECT_EQ(static_cast<std::int32_t>(SoftExtended{11.999999999}), 11);
    EXPECT_EQ(static_cast<std::int32_t>(SoftExtended{-11.999999999}), -11);
    EXPECT_EQ(static_cast<std::int32_t>(SoftExtended{0.75}), 0);
    EXPECT_EQ(static_cast<std::int32_t>(SoftExtended{2147483647.0}), 2147483647);
    EXPECT_EQ(static_cast<std::int32_t>(SoftExtended{-2147483648.0}), -2147483647 - 1);
}

// The native form where the compiler has one; elsewhere the portable form alone is checked
// against products and quotients it can verify itself.
TEST(WideArithmetic, PortableFormAgreesWithTheNativeOne) {
    std::mt19937_64 random(20261223);
    for (int round = 0; round < 200000; ++round) {
        const std::uint64_t a = random() >> (random() % 64), b = random() >> (random() % 64);
        const WideUnsigned product = PortableWideArithmetic::multiply(a, b);
        const WideUnsigned expected = WideArithmetic::multiply(a, b);
        ASSERT_EQ(product.high, expected.high) << a << " · " << b;
        ASSERT_EQ(product.low, expected.low) << a << " · " << b;

        const std::uint64_t divisor = b | (std::uint64_t{1} << (random() % 64));
        const WideUnsigned dividend{a % divisor, random()};
        std::uint64_t remainder = 0, expectedRemainder = 0;
        const std::uint64_t quotient = PortableWideArithmetic::divide(dividend, divisor, remainder);
        ASSERT_EQ(quotient, WideArithmetic::divide(dividend, divisor, expectedRemainder));
        ASSERT_EQ(remainder, expectedRemainder);
        // quotient · divisor + remainder gives the dividend back
        const WideUnsigned back = PortableWideArithmetic::multiply(quotient, divisor);
        const std::uint64_t low = back.low + remainder;
        ASSERT_EQ(low, dividend.low);
        ASSERT_EQ(back.high + (low < back.low ? 1 : 0), dividend.high);
    }
}

TEST(SoftExtended, BothFormsOfTheWideArithmeticGiveTheSameBits) {
    std::mt19937_64 random(1962);
    const auto operand = [&random] {
        return std::pair{random() % 2 == 0, (random() | topBit) >> (random() % 3 == 0 ? 40 : 0)};
    };
    for (int round = 0; round < 100000; ++round) {
        const auto [negativeA, bitsA] = operand();
        const auto [negativeB, bitsB] = operand();
        const auto exponentA = static_cast<std::int32_t>(random() % 80) - 100;
        const auto exponentB = static_cast<std::int32_t>(random() % 80) - 100;
        const auto normalised = [](std::uint64_t bits) { return bits << std::countl_zero(bits); };
        const SoftExtended a = SoftExtended::fromParts(negativeA, normalised(bitsA), exponentA);
        const SoftExtended b = SoftExtended::fromParts(negativeB, normalised(bitsB), exponentB);
        const PortableSoftExtended pa = PortableSoftExtended::fromParts(
            negativeA, normalised(bitsA), exponentA);
        const PortableSoftExtended pb = PortableSoftExtended::fromParts(
            negativeB, normalised(bitsB), exponentB);
        for (const auto& [native, portable] :
             {std::pair{a * b, pa * pb}, std::pair{a / b, pa / pb}, std::pair{a + b, pa + pb},
              std::pair{a - b, pa - pb}}) {
            ASSERT_EQ(native.significand(), portable.significand());
            ASSERT_EQ(native.exponent(), portable.exponent());
            ASSERT_EQ(native.negative(), portable.negative());
        }
    }
}

}  // namespace
}  // namespace sphere
