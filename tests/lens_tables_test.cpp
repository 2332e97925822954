/*
 * Pins the lens tables that buildLensTables fills for the two profiles, by exact bits at chosen
 * entries and by shape over each whole table. Every test gets its tables from a helper that clears
 * the backend recording before it builds, so the last test can read the recording as the output of
 * that one build.
 */
#include "core/lens_tables.h"

#include <gtest/gtest.h>

#include "support/recording_backend.h"

namespace sphere {
namespace {

struct LensEntry {
    const Profile* profile;
    std::int16_t index;
    std::uint32_t refracBits;
    std::uint32_t mirrorBits;
};

// Bit patterns of IEEE single floats: 0x3F800000 is 1.0, and a leading B, as in 0xBC6E9946, means
// the sign bit is set.
const LensEntry listedEntries[] = {
    {&sphere640Profile, 0, 0x3F800000, 0},
    {&sphere640Profile, 1, 0x3F7FD132, 0},
    {&sphere640Profile, 400, 0x3F37F790, 0},
    {&sphere640Profile, 565, 0x3F16E296, 0},
    {&sphere640Profile, 566, 0x3F16A8D0, 0x450795F5},
    {&sphere640Profile, 567, 0x3F166EEA, 0x44018843},
    {&sphere640Profile, 600, 0x3F0EA75F, 0x4194A9FF},
    {&sphere640Profile, 799, 0x3D9220D6, 0x3F8D80C9},
    {&sphere320Profile, 0, 0x3F800000, 0},
    {&sphere320Profile, 1, 0x3F7F91AF, 0},
    {&sphere320Profile, 198, 0x3F2A0780, 0},
    {&sphere320Profile, 280, 0x3F00CD40, 0},
    {&sphere320Profile, 281, 0x3F003B29, 0x43AACC23},
    {&sphere320Profile, 297, 0x3EED7016, 0x4194A9FF},
    {&sphere320Profile, 393, 0x3BC12546, 0x3FA46A43},
    {&sphere320Profile, 394, 0xBC6E9946, 0x3F9CDB78},
    {&sphere320Profile, 395, 0xBD28DE06, 0x3F93ABE0},
};

// The recording is global, so the reset must come before the build; afterwards it holds this
// build's calls until the next reset.
LensTables built(const Profile& profile) {
    testing::resetRecording(0, 0);
    LensTables tables{};
    buildLensTables(profile, tables);
    return tables;
}

TEST(LensTables, ListedEntriesHaveTheirExactBitPatterns) {
    for (const LensEntry& entry : listedEntries) {
        const LensTables tables = built(*entry.profile);
        SCOPED_TRACE(::testing::Message()
                     << "radius " << entry.profile->radius << ", entry " << entry.index);
        // Comparing bits catches a change in the last place, and tells −0 from +0, which compare
        // equal as floats.
        EXPECT_EQ(std::bit_cast<std::uint32_t>(tables.refracTable[entry.index]), entry.refracBits);
        EXPECT_EQ(std::bit_cast<std::uint32_t>(tables.mirrorTable[entry.index]), entry.mirrorBits);
    }
}

class LensTableShape : public ::testing::TestWithParam<std::pair<const Profile*, std::int16_t>> {};

// firstMirror: the first entry past r² = 0.5, where the mirror factors begin
TEST_P(LensTableShape, MirrorIsZeroUpToTheThresholdThenFallsStrictlyAboveOne) {
    const auto [profile, firstMirror] = GetParam();
    const LensTables tables = built(*profile);
    for (std::int16_t i = 0; i < firstMirror; ++i) {
        ASSERT_EQ(std::bit_cast<std::uint32_t>(tables.mirrorTable[i]), 0u) << "entry " << i;
    }
    // Starts one past firstMirror because the entry before that is 0, and the jump up from it (0
    // to about 2169 at entry 566) would fail the falling check. Entry firstMirror still exceeds 1,
    // being larger than its successor.
    for (std::int16_t i = firstMirror + 1; i < profile->radius; ++i) {
        ASSERT_LT(tables.mirrorTable[i], tables.mirrorTable[i - 1]) << "entry " << i;
        ASSERT_GT(tables.mirrorTable[i], 1.0f) << "entry " << i;
    }
}

TEST_P(LensTableShape, RefractionFallsStrictlyFromOne) {
    const Profile& profile = *GetParam().first;
    const LensTables tables = built(profile);
    EXPECT_EQ(tables.refracTable[0], 1.0f);
    for (std::int16_t i = 1; i < profile.radius; ++i) {
        ASSERT_LT(tables.refracTable[i], tables.refracTable[i - 1]) << "entry " << i;
    }
}

// For a radius of 396, half the square is 78408: 280² = 78400 stays below it and 281² = 78961
// passes it, hence 281.
INSTANTIATE_TEST_SUITE_P(BothPrograms, LensTableShape,
                         ::testing::Values(std::pair{&sphere640Profile, std::int16_t{566}},
                                           std::pair{&sphere320Profile, std::int16_t{281}}),
                         [](const auto& info) {
                             // Any profile but sphere640 is named sphere320, so a third one needs
                             // its own name: GoogleTest rejects duplicates.
                             return info.param.first == &sphere640Profile ? "sphere640"
                                                                          : "sphere320";
                         });

TEST(LensTables, OnlyTheLastTwoRefractionFactorsOfSphere320AreNegative) {
    const LensTables tables = built(sphere320Profile);
    for (std::int16_t i = 0; i < 394; ++i) ASSERT_GT(tables.refracTable[i], 0.0f) << "entry " << i;
    EXPECT_LT(tables.refracTable[394], 0.0f);
    EXPECT_LT(tables.refracTable[395], 0.0f);
    // The factors fall strictly, so a positive last entry means none in this table is negative.
    EXPECT_GT(built(sphere640Profile).refracTable[799], 0.0f);
}

TEST(LensTables, Sphere640WritesItsStartLineFirstWithNoLineEnd) {
    built(sphere640Profile);
    EXPECT_EQ(testing::recording().output, "refrac = 1962");
    ASSERT_EQ(testing::recording().calls.size(), 1u);

    // The helper's reset drops the sphere640 text, so an empty recording shows that this build
    // wrote nothing.
    built(sphere320Profile);
    EXPECT_EQ(testing::recording().output, "");
    EXPECT_TRUE(testing::recording().calls.empty());
}

}  // namespace
}  // namespace sphere
