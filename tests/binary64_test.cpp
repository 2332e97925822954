// Every named quantity is binary64 in the build's own arithmetic, wherever binary64 is computed:
// on 32-bit x86 it is the x87's, whose registers keep a 64-bit significand until a value is
// stored, so each case here gives another result where a named value stays wider. The inputs
// are read at run time, so that the compiler's own exact folding proves nothing.
#include <gtest/gtest.h>

#include <cmath>

#include "core/extended_precision.h"
#include "core/lens_tables_with.h"

namespace sphere {
namespace {

volatile double nearOne = 0x1.00000004p0;  // 1 + 2^-30

TEST(NamedBinary64, AFormulaIsRoundedWhereItsResultIsNamed) {
    const Extended a = static_cast<double>(nearOne);
    const Extended inside = a * a;  // 1 + 2^-29 + 2^-60: exact with a 64-bit significand
    // the lens tables' own rounding of a formula to its named quantity: 1 + 2^-29
    const double named = stored<Extended>(inside);
    EXPECT_EQ(static_cast<double>(inside - Extended{named}), 0x1p-60);
    EXPECT_EQ(named, 0x1.00000008p0);
}

TEST(NamedBinary64, AProductOfNamedQuantitiesIsBinary64) {
    const double a = nearOne;
    const double product = a * a;
    EXPECT_EQ(product - 1.0, 0x1p-29);
}

// The x87's square root at 64 bits, then rounded to binary64, is one unit low here.
TEST(NamedBinary64, TheSquareRootIsCorrectlyRounded) {
    volatile double square = 0x1.637b842d62becp0;
    const double root = std::sqrt(static_cast<double>(square));
    EXPECT_EQ(root, 0x1.2daafae39956bp0);
}

}  // namespace
}  // namespace sphere
