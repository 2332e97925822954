#include "platform/pace.h"

#include <gtest/gtest.h>

namespace {

TEST(Pace, WithoutAValidSettingThePictureTakesTheDefaultTime) {
    for (const char* setting : {static_cast<const char*>(nullptr), "", "fast", "-5", "12x", " 7",
                                "1000001", "99999999999999999999"}) {
        EXPECT_DOUBLE_EQ(sphere::rowsPerSecond(setting, 480), 160.0)
            << (setting ? setting : "null");
        EXPECT_DOUBLE_EQ(sphere::rowsPerSecond(setting, 200), 200 / 3.0);
    }
}

TEST(Pace, AWholeNumberIsRowsPerSecondAndZeroIsFullSpeed) {
    EXPECT_DOUBLE_EQ(sphere::rowsPerSecond("0", 480), 0.0);
    EXPECT_DOUBLE_EQ(sphere::rowsPerSecond("2", 480), 2.0);
    EXPECT_DOUBLE_EQ(sphere::rowsPerSecond("007", 200), 7.0);
    EXPECT_DOUBLE_EQ(sphere::rowsPerSecond("1000000", 200), 1'000'000.0);
}

}  // namespace
