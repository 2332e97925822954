/*
 * Checks that the derived fields of a Profile agree with the fields they follow from, and that its
 * limits hold. Each test takes a Profile pointer as its parameter and runs once for each of the
 * two in the instantiation.
 */
#include "core/profile.h"

#include <gtest/gtest.h>

namespace sphere {
namespace {

class ProfileInvariants : public ::testing::TestWithParam<const Profile*> {};

TEST_P(ProfileInvariants, EveryPixelCoversFourByFourSamples) {
    const Profile& p = *GetParam();
    EXPECT_EQ(p.screenWidth, 2 * p.sampleHalfWidth / 4);
    EXPECT_EQ(p.screenHeight, 2 * p.sampleHalfHeight / 4);
}

TEST_P(ProfileInvariants, TheDiscLiesInsideTheSampleField) {
    const Profile& p = *GetParam();
    // Widened before multiplying: a radius of 800 squares to 640000, more than 16 bits hold.
    EXPECT_EQ(p.radiusSquared, std::int32_t{p.radius} * p.radius);
    EXPECT_LT(p.radius, p.sampleHalfHeight);
    EXPECT_LE(p.sampleHalfHeight, p.sampleHalfWidth);
    EXPECT_LE(p.radius, maxRadius);
}

TEST_P(ProfileInvariants, MixDivisorMatchesTheBlendRule) {
    const Profile& p = *GetParam();
    const double expected = p.blendRule == BlendRule::LinearMix ? 2.0 * p.radiusSquared
                                                                : 1.0 * p.radiusSquared;
    EXPECT_EQ(p.mixDivisor, expected);
}

TEST_P(ProfileInvariants, CheckerValuesAreColourIndicesOfTheMode) {
    const Profile& p = *GetParam();
    // Mode 0x12 has 16 colours, so its last index is 15; any other mode is taken to have 256.
    const int largest = p.videoMode == 0x12 ? 15 : 255;
    for (const std::int16_t value : {p.checkerDark, p.checkerLight}) {
        EXPECT_GE(value, 0);
        EXPECT_LE(value, largest);
    }
}

INSTANTIATE_TEST_SUITE_P(BothPrograms, ProfileInvariants,
                         ::testing::Values(&sphere640Profile, &sphere320Profile),
                         [](const auto& info) {
                             // These become test name suffixes and must differ: a third Profile
                             // would need a branch of its own.
                             return info.param == &sphere640Profile ? "sphere640" : "sphere320";
                         });

}  // namespace
}  // namespace sphere
