#pragma once
// The renderer's sample values at exact ties depend on formulas evaluated with a 64-bit
// significand. That is the x87's 80-bit long double where long double has that format (x86,
// and the DOS programs), and the project's own SoftExtended everywhere else, or wherever the
// build defines SPHERE_OWN_EXTENDED to 1.
#include <cstdint>
#include <limits>
#include <type_traits>

#include "core/soft_extended.h"
#if defined(__x86_64__)
#include "core/x86_features.h"
#endif

static_assert(std::numeric_limits<double>::digits == 53 && std::numeric_limits<float>::digits == 24,
              "double and float must be IEEE 754 binary64 and binary32");

namespace sphere {

inline constexpr bool longDoubleIsX87 = std::numeric_limits<long double>::digits == 64 &&
                                        std::numeric_limits<long double>::max_exponent == 16384;

#if defined(SPHERE_OWN_EXTENDED) && SPHERE_OWN_EXTENDED
inline constexpr bool ownExtended = true;
#else
inline constexpr bool ownExtended = !longDoubleIsX87;
#endif

// one formula's inside
using Extended = std::conditional_t<ownExtended, SoftExtended, long double>;

// The whole part of a formula's value, toward zero, as a C++ conversion gives it.
template <class Arithmetic>
std::int32_t truncatedToInt32(Arithmetic value) {
    return static_cast<std::int32_t>(value);
}

#if defined(__x86_64__) && !defined(__SSE3__)
// Plain x86-64 truncates an x87 value with fistp, between two switches of the FPU control
// word's rounding mode; SSE3's fisttp truncates by itself. The build is for every x86-64
// processor, so fisttp is used where this one has it. Both give the same value, so a
// conversion made before this flag is set (by a static initialiser) is right too.
inline const bool processorHasFisttp = SPHERE_X86_HAS(SSE3, "sse3");

template <>
inline std::int32_t truncatedToInt32(long double value) {
    if (processorHasFisttp) {
        std::int32_t whole;
        asm("fisttpl %0" : "=m"(whole) : "t"(value) : "st");  // pops the value
        return whole;
    }
    return static_cast<std::int32_t>(value);
}
#endif

}  // namespace sphere
