#include "platform/palette.h"

#include <gtest/gtest.h>

#include "support/recording_backend.h"

namespace sphere {
namespace {

using testing::CallKind;

TEST(ProgramPalette, WritesEachRegisterOnceInIncreasingOrder) {
    struct Case {
        Palette palette;
        std::size_t registers;
    };
    for (const Case c : {Case{Palette::RedRamp64, 64}, Case{Palette::GreyRamp256, 256}}) {
        testing::resetRecording(0, 0);
        programPalette(c.palette);
        const auto& calls = testing::recording().calls;
        ASSERT_EQ(calls.size(), c.registers);
        for (std::size_t k = 0; k < calls.size(); ++k) {
            ASSERT_EQ(calls[k].kind, CallKind::SetDacRegister);
            EXPECT_EQ(calls[k].a, static_cast<std::int32_t>(k));
        }
    }
}

TEST(ProgramPalette, RedRamp64HandsFourTimesTheRegisterAsAnEightBitRed) {
    testing::resetRecording(0, 0);
    programPalette(Palette::RedRamp64);
    for (const testing::Call& call : testing::recording().calls) {
        EXPECT_EQ(call.b, (4 * call.a) & 0xFF) << "register " << call.a;
        EXPECT_EQ(call.c, 0);
        EXPECT_EQ(call.d, 0);
    }
    EXPECT_EQ(testing::recording().calls[16].b, 64);   // shows level 0, as black as register 0
    EXPECT_EQ(testing::recording().calls[63].b, 252);  // shows level 60
}

TEST(ProgramPalette, GreyRamp256HandsAQuarterOfTheRegisterOnAllThreeComponents) {
    testing::resetRecording(0, 0);
    programPalette(Palette::GreyRamp256);
    for (const testing::Call& call : testing::recording().calls) {
        EXPECT_EQ(call.b, call.a / 4) << "register " << call.a;
        EXPECT_EQ(call.c, call.b);
        EXPECT_EQ(call.d, call.b);
    }
}

}  // namespace
}  // namespace sphere
