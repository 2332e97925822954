// Which arithmetic this target gives the formulas, proven where they run (under the emulator in
// a cross build). Prints "x87" where long double is the x87's 80-bit format and carries a
// formula at a 64-bit significand, "own" where the project's SoftExtended must; and exits with
// 1, saying why, where binary64 itself is not exact: a named binary64 quantity that keeps a
// wider value (the x87 without stores that round), or a square root rounded twice.
#include <cmath>
#include <cstdio>
#include <limits>

namespace {

// Read at run time, so that the compiler cannot fold what is checked.
volatile double nearOne = 0x1.00000004p0;  // 1 + 2^-30
// its root at 64 bits, then at 53, is one unit low
volatile double twiceRoundedRoot = 0x1.637b842d62becp0;

bool fail(const char* why) {
    std::printf("inexact: %s\n", why);
    return false;
}

// 1 + 2^-29 + 2^-60 is the exact square of 1 + 2^-30; binary64 keeps 1 + 2^-29 (a product
// fused into the subtraction would keep it too). Each check is compiled as the programs' hot
// code is: inlined into main, which runs once, it would be made small, and the compiler would
// then call the square root it inlines in the programs.
[[gnu::hot, gnu::noinline]] bool binary64IsExact() {
    const double a = nearOne;
    const double product = a * a;
    if (product - 1.0 != 0x1p-29) return fail("a binary64 product keeps a wider value");
    const double root = std::sqrt(static_cast<double>(twiceRoundedRoot));
    if (root != 0x1.2daafae39956bp0) {
        return fail("the binary64 square root is not correctly rounded");
    }
    return true;
}

[[gnu::hot, gnu::noinline]] bool x87FormulasRound() {
    const long double a = static_cast<double>(nearOne);
    const long double inside = a * a;  // exact at 64 bits
    if (inside - 1 - 0x1p-29L != 0x1p-60L) {
        return fail("a long double formula is not carried at 64 bits");
    }
    const double named = static_cast<double>(inside);
    if (named - inside != -0x1p-60L) return fail("a named binary64 quantity keeps 80 bits");
    return true;
}

}  // namespace

int main() {
    if (!std::numeric_limits<double>::is_iec559 || std::numeric_limits<double>::digits != 53 ||
        !std::numeric_limits<float>::is_iec559 || std::numeric_limits<float>::digits != 24) {
        fail("double and float are not IEEE 754 binary64 and binary32");
        return 1;
    }
    if (!binary64IsExact()) return 1;
    const bool x87 = std::numeric_limits<long double>::digits == 64 &&
                     std::numeric_limits<long double>::max_exponent == 16384;
    if (x87 && !x87FormulasRound()) return 1;
    std::printf("%s\n", x87 ? "x87" : "own");
    return 0;
}
