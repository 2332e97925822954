/*
 * Checks formatText through a variadic helper: number limits, plain text, the percent escape and
 * cutting at the capacity.
 */
#include "platform/text_format.h"

#include <string>

#include <gtest/gtest.h>

namespace sphere {
namespace {

// The capacity must not exceed the 64 bytes of out. The string is built from the returned length,
// so no terminator is needed.
std::string formatted(std::size_t capacity, const char* format, ...) {
    char out[64];
    std::va_list values;
    va_start(values, format);
    const std::size_t length = formatText(out, capacity, format, values);
    va_end(values);
    return {out, length};
}

TEST(FormatText, ExpandsSignedDecimalsAndCopiesTheRest) {
    EXPECT_EQ(formatted(64, "refrac = %d", 1962), "refrac = 1962");
    EXPECT_EQ(formatted(64, "\a"), "\a");
    EXPECT_EQ(formatted(64, "%d %d %d", 0, -32768, 32767), "0 -32768 32767");
    EXPECT_EQ(formatted(64, "%d", -2147483647 - 1), "-2147483648");
    EXPECT_EQ(formatted(64, "100%%"), "100%");
}

TEST(FormatText, StopsAtItsCapacity) {
    EXPECT_EQ(formatted(9, "refrac = %d", 1962), "refrac = ");
    // The cut may fall inside a number: nine characters of text leave room for two digits.
    EXPECT_EQ(formatted(11, "refrac = %d", 1962), "refrac = 19");
}

}  // namespace
}  // namespace sphere
