#pragma once
// The renderer's sample values at exact ties depend on formulas evaluated with a 64-bit
// significand, which is the x87 80-bit long double. Refuse to build anywhere else.
#include <limits>

static_assert(std::numeric_limits<long double>::digits == 64,
              "long double must be the x87 80-bit format with a 64-bit significand "
              "(build for x86 with GCC or Clang, without -mlong-double-64/-128)");
static_assert(std::numeric_limits<double>::digits == 53 && std::numeric_limits<float>::digits == 24,
              "double and float must be IEEE 754 binary64 and binary32");

namespace sphere {
using Extended = long double;  // one formula's inside: 64-bit significand
}
