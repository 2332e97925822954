#include "platform/pace.h"

#include <string>

#include <gtest/gtest.h>

namespace {

TEST(Pace, WithoutAValidSettingThePictureTakesTheDefaultTime) {
    for (const char* setting :
         {static_cast<const char*>(nullptr), "", "fast", "-5", "+5", "12x", " 7", "7 ", "1e6",
          "0x10", "1000001x", "99999999999999999999x", "1,000"}) {
        EXPECT_DOUBLE_EQ(sphere::rowsPerSecond(setting, 480), 160.0)
            << (setting ? setting : "null");
        EXPECT_DOUBLE_EQ(sphere::rowsPerSecond(setting, 200), 200 / 3.0);
    }
}

// Every whole number up to the largest pace is that many rows per second, 0 full speed; every
// one above it, however long, is full speed too, as the web page takes it.
TEST(Pace, AWholeNumberIsRowsPerSecondAndAnyAboveTheLargestIsFullSpeed) {
    constexpr std::int64_t beyond = 1'100'000;
    for (std::int64_t value = 0; value <= beyond; ++value) {
        const std::string text = std::to_string(value);
        const double expected = value <= sphere::maxRowsPerSecond ? static_cast<double>(value) : 0;
        ASSERT_EQ(sphere::rowsPerSecond(text.c_str(), 480), expected) << text;
        ASSERT_EQ(sphere::rowsPerSecond(("00" + text).c_str(), 200), expected) << text;
    }
    for (const char* setting : {"1000001", "9999999", "10000000", "2147483648", "4294967296",
                                "18446744073709551616", "99999999999999999999999999999999"}) {
        EXPECT_EQ(sphere::rowsPerSecond(setting, 480), 0.0) << setting;
    }
    EXPECT_EQ(sphere::rowsPerSecond("0000000000000000000000001000000", 200), 1'000'000.0);
}

}  // namespace
