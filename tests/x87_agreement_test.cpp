// SoftExtended against the x87's long double on x86: random operands for every operation, then
// every case the lens tables and the blend can meet, and both whole pictures.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <random>
#include <set>

#include "core/extended_precision.h"
#include "core/lens_tables_with.h"
#include "core/renderer_with.h"
#include "core/soft_extended.h"
#include "support/recording_backend.h"

// Builds each operand twice, as an x87 long double and as a SoftExtended, applies the same
// operation to both and requires the same sign, significand and exponent. The first group of tests
// does this with random operands from fixed seeds: RandomOperands makes the pairs through
// operand(), and sameValue() takes the long double apart to compare it. The second group runs once
// for each profile and instantiates the production blend, table filler and renderer with both
// number types, comparing every case. The picture test goes through the recording backend, one
// shared recording that has to be reset before each run.
static_assert(sphere::longDoubleIsX87, "these tests compare with the x87's long double");

namespace sphere {
namespace {

using PortableSoftExtended = BasicSoftExtended<PortableWideArithmetic>;
// The highest bit of a 64-bit significand. Setting it makes a significand normalised, so each
// nonzero value has one form and exponents can be compared directly.
constexpr std::uint64_t topBit = std::uint64_t{1} << 63;

// ±significand · 2^exponent in both arithmetics.
struct Operand {
    // Always the same value as own. Tests compute with each member separately and compare only the
    // results.
    long double x87;
    SoftExtended own;
};

// Exact on the x87 side: a long double holds all 64 bits of the significand, and ldexp changes
// only the exponent. For example topBit with exponent -63 is 1.0.
Operand operand(bool negative, std::uint64_t significand, std::int32_t exponent) {
    const long double magnitude = std::ldexp(static_cast<long double>(significand), exponent);
    return {negative ? -magnitude : magnitude,
            SoftExtended::fromParts(negative, significand, exponent)};
}

::testing::AssertionResult sameValue(long double x87, SoftExtended own) {
    // Read with signbit because a comparison with 0 cannot tell -0 from +0, and the two
    // arithmetics must agree on that sign too.
    bool negative = std::signbit(x87);
    std::uint64_t significand = 0;
    std::int32_t exponent = 0;
    if (x87 != 0) {
        int binaryExponent = 0;
        // A fraction in [0.5, 1) times 2^64 is a whole number in [2^63, 2^64), so the cast loses
        // nothing and the top bit is set. For 1.0 the fraction is 0.5 and binaryExponent 1, which
        // gives significand 2^63 and exponent -63.
        const long double fraction = std::frexp(std::fabs(x87), &binaryExponent);  // in [0.5, 1)
        significand = static_cast<std::uint64_t>(std::ldexp(fraction, 64));
        exponent = binaryExponent - 64;
    }
    // A zero has no meaningful exponent, so for a zero significand only the sign has to match.
    if (own.negative() == negative && own.significand() == significand &&
        (significand == 0 || own.exponent() == exponent)) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure()
           << std::hex << "x87 " << (negative ? "-" : "+") << significand << "·2^" << std::dec
           << exponent << ", own " << (own.negative() ? "-" : "+") << std::hex << own.significand()
           << "·2^" << std::dec << own.exponent();
}

// Random operands of the kinds that test roundings: full significands, and significands with
// few bits, whose sums, products and quotients are often exact or exactly halfway.
class RandomOperands {
public:
    explicit RandomOperands(std::uint64_t seed) : random(seed) {}

    // The exponent is drawn from [lowestExponent, lowestExponent + exponents). With the defaults
    // that is -100 to -21, so magnitudes run from 2^-37 to just below 2^43, and sums, products and
    // quotients stay far from overflow and underflow.
    Operand next(std::int32_t lowestExponent = -100, std::int32_t exponents = 80) {
        std::uint64_t significand = random() | topBit;
        switch (random() % 4) {
            case 0:
                // The shift is 1 to 63, so the second bit never falls on the top bit and never
                // drops out.
                significand = topBit | (topBit >> (1 + random() % 63));
                break;  // 1 + 2^-k
            case 1:
                // Clears 0 to 63 low bits. Even a shift of 63 keeps the top bit, so the
                // significand stays normalised.
                significand &= ~std::uint64_t{0} << (random() % 64);
                break;  // short
            default:
                break;
        }
        return operand(random() % 2 == 0, significand,
                       lowestExponent + static_cast<std::int32_t>(random() % exponents));
    }

    // Beside a: within 130 binary places, so that every alignment of a sum occurs.
    Operand near(const Operand& a) {
        // Only the sign and significand of this draw are used. The exponent becomes a's less 0 to
        // 130; once the gap passes 64, b lies wholly below a's last place and can act only through
        // the rounding.
        Operand b = next();
        const auto exponent = a.own.exponent() - static_cast<std::int32_t>(random() % 131);
        return operand(b.own.negative(), b.own.significand(), exponent);
    }

    std::uint64_t bits() { return random(); }

private:
    // Each test seeds its own engine with a constant, so a round number in a failure message leads
    // back to the same operands when that build runs again.
    std::mt19937_64 random;
};

constexpr int randomRounds = 300000;

TEST(AgreementWithTheX87, SumsAndDifferencesOfRandomOperands) {
    RandomOperands operands(1);
    for (int round = 0; round < randomRounds; ++round) {
        const Operand a = operands.next();
        // Even rounds keep the exponents close, so the significands often overlap or cancel; odd
        // rounds take an unrelated b.
        const Operand b = round % 2 == 0 ? operands.near(a) : operands.next();
        ASSERT_TRUE(sameValue(a.x87 + b.x87, a.own + b.own)) << round;
        ASSERT_TRUE(sameValue(a.x87 - b.x87, a.own - b.own)) << round;
        ASSERT_TRUE(sameValue(b.x87 - a.x87, b.own - a.own)) << round;
        // exactly half a unit in the last place of a, and just above and below it
        const std::int32_t halfUnit = a.own.exponent() - 64;
        // A unit in a's last place is 2^e, with e its exponent. topBit · 2^(e-64) is 2^(e-1),
        // exactly half of it; topBit | 1 is slightly more than half, and all ones falls just short
        // of a whole unit. Every third round h is negative.
        for (const std::uint64_t half : {topBit, topBit | 1, ~std::uint64_t{0}}) {
            const Operand h = operand(round % 3 == 0, half, halfUnit);
            ASSERT_TRUE(sameValue(a.x87 + h.x87, a.own + h.own)) << round;
        }
    }
}

TEST(AgreementWithTheX87, ProductsOfRandomOperands) {
    RandomOperands operands(2);
    for (int round = 0; round < randomRounds; ++round) {
        const Operand a = operands.next(), b = operands.next();
        ASSERT_TRUE(sameValue(a.x87 * b.x87, a.own * b.own)) << round;
        // 1.5, 1.25 and 1.75 times a drop one or two bits: often a tie
        for (const std::uint64_t small :
             {3 * (topBit >> 1), 5 * (topBit >> 2), 7 * (topBit >> 2)}) {
            const Operand s = operand(false, small, -63);
            ASSERT_TRUE(sameValue(a.x87 * s.x87, a.own * s.own)) << round;
        }
    }
}

TEST(AgreementWithTheX87, QuotientsOfRandomOperands) {
    RandomOperands operands(3);
    for (int round = 0; round < randomRounds; ++round) {
        const Operand a = operands.next(), b = operands.next();
        ASSERT_TRUE(sameValue(a.x87 / b.x87, a.own / b.own)) << round;
        // a whole quotient: k · m / m
        const auto m = static_cast<std::int32_t>(operands.bits() % 2000000) + 1;
        const auto k = static_cast<std::int32_t>(operands.bits() % 2000000) - 1000000;
        const long double product = static_cast<long double>(k) * m;
        const SoftExtended ownProduct = SoftExtended{k} * m;
        ASSERT_TRUE(sameValue(product, ownProduct));
        ASSERT_TRUE(sameValue(product / m, ownProduct / m)) << k << " · " << m;
    }
}

TEST(AgreementWithTheX87, ConversionsInAndOut) {
    RandomOperands operands(4);
    for (int round = 0; round < randomRounds; ++round) {
        // out to binary64 and binary32: random low bits, exactly halfway, one either side
        Operand a = operands.next(-90, 60);
        std::uint64_t significand = a.own.significand();
        switch (round % 4) {
            case 0:
                // binary64 keeps 53 of the 64 bits. The 11 dropped here are 0x400, exactly half a
                // unit.
                significand = (significand & ~std::uint64_t{0x7FF}) | 0x400;
                break;
            case 1:
                // binary32 keeps 24 bits and drops 40. Bit 39 alone is exactly half of its last
                // place.
                significand = (significand & ~((std::uint64_t{1} << 40) - 1)) |
                              (std::uint64_t{1} << 39);
                break;
            case 2:
                // Forty ones are just short of the next binary32 value, so the result rounds up
                // and the carry may run into the exponent.
                significand |= (std::uint64_t{1} << 40) - 1;
                break;
            default:
                break;
        }
        a = operand(a.own.negative(), significand, a.own.exponent());
        ASSERT_EQ(std::bit_cast<std::uint64_t>(static_cast<double>(a.x87)),
                  std::bit_cast<std::uint64_t>(static_cast<double>(a.own)))
            << round;
        ASSERT_EQ(std::bit_cast<std::uint32_t>(static_cast<float>(a.x87)),
                  std::bit_cast<std::uint32_t>(static_cast<float>(a.own)))
            << round;

        // out to a 32-bit integer: random magnitudes below 2^31, whole ones, and ones just below
        const Operand whole = operands.next(-93, 31);
        const long double wholeX87 = std::trunc(whole.x87);
        const SoftExtended wholeOwn = SoftExtended{static_cast<double>(wholeX87)};
        ASSERT_EQ(static_cast<std::int32_t>(whole.x87), static_cast<std::int32_t>(whole.own))
            << round;
        ASSERT_EQ(static_cast<std::int32_t>(wholeX87), static_cast<std::int32_t>(wholeOwn))
            << round;
        // All ones is just below a power of two, from 2 up to 2^30. With round % 30 at 0 the value
        // is 2 - 2^-63, which must truncate to 1; rounding on the way would give 2.
        const Operand belowWhole = operand(whole.own.negative(), ~std::uint64_t{0},
                                           -63 + round % 30);
        ASSERT_EQ(static_cast<std::int32_t>(belowWhole.x87),
                  static_cast<std::int32_t>(belowWhole.own));

        // in from binary64, binary32 and integers: random bit patterns of normal values
        const double asDouble = std::bit_cast<double>((operands.bits() & 0x800FFFFFFFFFFFFF) |
                                                      ((0x300 + operands.bits() % 0x200) << 52));
        ASSERT_TRUE(sameValue(asDouble, SoftExtended{asDouble}));
        const float asFloat = std::bit_cast<float>(static_cast<std::uint32_t>(
            (operands.bits() & 0x807FFFFF) | ((0x40 + operands.bits() % 0x80) << 23)));
        ASSERT_TRUE(sameValue(asFloat, SoftExtended{asFloat}));
        const auto asInt = static_cast<std::int32_t>(operands.bits());
        ASSERT_TRUE(sameValue(asInt, SoftExtended{asInt}));
    }
}

// The distinct checker values a blend can see: c1 is one of the board's two, c2 also 0.
std::set<std::pair<double, double>> checkerPairs(const Profile& profile) {
    // A set, so that values which coincide give one pair and the count of expected cases stays
    // right.
    std::set<std::pair<double, double>> pairs;
    for (const double c1 : {profile.checkerDark, profile.checkerLight}) {
        for (const double c2 : {0, int{profile.checkerDark}, int{profile.checkerLight}}) {
            pairs.emplace(c1, c2);
        }
    }
    return pairs;
}

struct BlendCount {
    long cases = 0;
    long differing = 0;
};

// Runs the blend for each checker pair and each squared radius from 0 up to, but not including,
// radiusSquared. The weights are compared by bit pattern, so a rounding difference counts even
// where the final pixel value hides it.
template <class Own>
BlendCount compareEveryBlend(const Profile& profile) {
    BlendCount count;
    const auto bits = [](double value) { return std::bit_cast<std::uint64_t>(value); };
    for (const auto& [c1, c2] : checkerPairs(profile)) {
        for (std::int32_t rSquared = 0; rSquared < profile.radiusSquared; ++rSquared) {
            BlendWeights x87, own;
            const std::int16_t x87Value = blendWith<long double>(profile, rSquared, c1, c2, x87);
            const std::int16_t ownValue = blendWith<Own>(profile, rSquared, c1, c2, own);
            ++count.cases;
            if (x87Value != ownValue || bits(x87.t) != bits(own.t) ||
                bits(x87.w1) != bits(own.w1) || bits(x87.w2) != bits(own.w2)) {
                // The counter goes up for every difference, but only the first five are printed.
                if (++count.differing <= 5) {
                    ADD_FAILURE() << "r² " << rSquared << ", c1 " << c1 << ", c2 " << c2
                                  << ": value " << x87Value << " against " << ownValue;
                }
            }
        }
    }
    return count;
}

class EveryCase : public ::testing::TestWithParam<const Profile*> {};

TEST_P(EveryCase, EveryBlendOnTheDiscGivesTheSameValueAndWeights) {
    const Profile& profile = *GetParam();
    // Worked out apart from the loops, so a comparison that ran over too few cases fails instead
    // of passing with no differences.
    const long expectedCases = profile.radiusSquared * long(checkerPairs(profile).size());
    const BlendCount native = compareEveryBlend<SoftExtended>(profile);
    EXPECT_EQ(native.cases, expectedCases);
    EXPECT_EQ(native.differing, 0);
    // The same blends again with the wide arithmetic replaced by the portable one.
    const BlendCount portable = compareEveryBlend<PortableSoftExtended>(profile);
    EXPECT_EQ(portable.cases, expectedCases);
    EXPECT_EQ(portable.differing, 0);
    RecordProperty("cases", static_cast<int>(native.cases));
}

TEST_P(EveryCase, EveryLensTableEntryHasTheSameBitPattern) {
    const Profile& profile = *GetParam();
    LensTables x87{}, own{};
    fillLensTablesWith<long double>(profile, x87);
    fillLensTablesWith<SoftExtended>(profile, own);
    for (std::int16_t i = 0; i < profile.radius; ++i) {
        EXPECT_EQ(std::bit_cast<std::uint32_t>(x87.refracTable[i]),
                  std::bit_cast<std::uint32_t>(own.refracTable[i]))
            << "refraction entry " << i;
        EXPECT_EQ(std::bit_cast<std::uint32_t>(x87.mirrorTable[i]),
                  std::bit_cast<std::uint32_t>(own.mirrorTable[i]))
            << "mirror entry " << i;
    }
}

TEST_P(EveryCase, TheWholePictureIsTheSame) {
    const Profile& profile = *GetParam();
    LensTables tables{};
    // Both renderings use these x87 tables, so a differing pixel can come only from the renderer's
    // own arithmetic.
    fillLensTablesWith<long double>(profile, tables);
    testing::resetRecording(profile.screenWidth, profile.screenHeight);
    renderSceneWith<long double>(profile, tables);
    // A copy, because the second run draws into the same recording; a reference would compare that
    // run with itself.
    const std::vector<std::int16_t> x87 = testing::recording().pixels;
    testing::resetRecording(profile.screenWidth, profile.screenHeight);
    renderSceneWith<SoftExtended>(profile, tables);
    const std::vector<std::int16_t>& own = testing::recording().pixels;
    // The loop below indexes both by x87's size, so unequal sizes must stop the test here.
    ASSERT_EQ(x87.size(), own.size());
    long differing = 0;
    for (std::size_t i = 0; i < x87.size(); ++i) differing += x87[i] != own[i] ? 1 : 0;
    EXPECT_EQ(differing, 0);
}

INSTANTIATE_TEST_SUITE_P(BothPrograms, EveryCase,
                         ::testing::Values(&sphere640Profile, &sphere320Profile),
                         [](const auto& info) {
                             return info.param == &sphere640Profile ? "sphere640" : "sphere320";
                         });

}  // namespace
}  // namespace sphere
