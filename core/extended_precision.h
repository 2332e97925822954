#pragma once
// The renderer's sample values at exact ties depend on formulas evaluated with a 64-bit
// significand. That is the x87's 80-bit long double where long double has that format (x86,
// and the DOS programs), and the project's own SoftExtended everywhere else, or wherever the
// build defines SPHERE_OWN_EXTENDED to 1.
#include <limits>
#include <type_traits>

#include "core/soft_extended.h"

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

}  // namespace sphere
