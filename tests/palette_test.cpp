#include "platform/palette.h"

#include <vector>

#include <gtest/gtest.h>

#include "support/recording_backend.h"

namespace sphere {
namespace {

using testing::CallKind;

// Each register once, in increasing order, with the bytes of a few known registers: the red
// ramp's bytes from 64 on lose their top bits in the DAC (register 16 shows as black as 0).
TEST(ProgramPalette, WritesEachRegisterOnceInIncreasingOrderWithItsBytes) {
    struct Known {
        std::size_t colourRegister;
        std::int32_t red, green, blue;
    };
    struct Case {
        Palette palette;
        std::size_t registers;
        std::vector<Known> known;
    };
    const std::vector<Case> cases = {
        {Palette::RedRamp64,
         64,
         {{0, 0, 0, 0}, {1, 4, 0, 0}, {15, 60, 0, 0}, {16, 64, 0, 0}, {63, 252, 0, 0}}},
        {Palette::GreyRamp256,
         256,
         {{0, 0, 0, 0}, {3, 0, 0, 0}, {4, 1, 1, 1}, {130, 32, 32, 32}, {255, 63, 63, 63}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.registers);
        testing::resetRecording(0, 0);
        programPalette(c.palette);
        const auto& calls = testing::recording().calls;
        ASSERT_EQ(calls.size(), c.registers);
        for (std::size_t k = 0; k < calls.size(); ++k) {
            ASSERT_EQ(calls[k].kind, CallKind::SetDacRegister);
            EXPECT_EQ(calls[k].a, static_cast<std::int32_t>(k));
        }
        for (const Known& known : c.known) {
            const testing::Call& call = calls[known.colourRegister];
            EXPECT_EQ(call.b, known.red) << "register " << known.colourRegister;
            EXPECT_EQ(call.c, known.green) << "register " << known.colourRegister;
            EXPECT_EQ(call.d, known.blue) << "register " << known.colourRegister;
        }
    }
}

}  // namespace
}  // namespace sphere
