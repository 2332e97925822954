#pragma once
// The x87 rounds every result to the precision its control word names. A thread does not always
// start with the 64-bit significand the formulas need: Windows' CreateThread gives one 53 bits
// under Wine (control word 0x027F), and then sphere640's exact ties round otherwise. Each thread
// that computes the picture sets the precision first.
#include <cstdint>

#include "core/extended_precision.h"

namespace sphere {

inline constexpr std::uint16_t x87PrecisionField = 0x0300;  // bits 8–9: 11 is 64 bits
inline constexpr std::uint16_t x87FullPrecision = 0x0300;

// x86-64, and 32-bit x86 Linux, whose binary64 is the x87's too
#if defined(__x86_64__) || (defined(__i386__) && defined(__linux__))
#define SPHERE_HAS_X87_CONTROL_WORD 1
inline std::uint16_t x87ControlWord() {
    std::uint16_t word = 0;
    asm volatile("fnstcw %0" : "=m"(word));
    return word;
}

inline void setX87ControlWord(std::uint16_t word) { asm volatile("fldcw %0" : : "m"(word)); }
#endif

#if defined(SPHERE_HAS_X87_CONTROL_WORD) && !(defined(SPHERE_OWN_EXTENDED) && SPHERE_OWN_EXTENDED)
// Sets the 64-bit significand, keeping the rounding mode and the exception masks, and checks
// that it took: a picture computed at another precision is wrong, so none is better.
inline void useFullX87Precision() {
    setX87ControlWord(
        static_cast<std::uint16_t>((x87ControlWord() & ~x87PrecisionField) | x87FullPrecision));
    if ((x87ControlWord() & x87PrecisionField) != x87FullPrecision) __builtin_trap();
}
#else
// The DOS programs' x87 starts with the 64-bit significand (FNINIT); the build's own arithmetic
// uses no x87 (a program of it holds no x87 instruction), and elsewhere there is none.
inline void useFullX87Precision() {}
#endif

}  // namespace sphere
