#pragma once
// What the vector kernels of vector_kernels.cpp work on; one kernel set per vector target.
#include <cstdint>

namespace sphere::fast {

// The constants of a Profile's blend, as the vector arithmetic uses them.
struct BlendConstants {
    bool linearMix;
    double inverseDivisor;  // 1 / mixDivisor, rounded: the margin below covers its error
    double mixBase, transmitGain, mirrorOffset, mirrorGain;
    std::int32_t checkerDark, checkerLight;
};

// A fast blend is accepted only where it lies at least this far from a whole number. The
// vector value differs from the exact one by far less (a few roundings in binary64 of values
// below 2^9), and an exact value that is not whole lies about 1/(20·mixDivisor) or more from
// every whole number: with the decimal constants 0.1, 0.9, 1.5 and 0.5 the blend is a fraction
// with that denominator. Closer than the margin the 64-bit significand decides, and the sample
// goes to shadeSample.
inline constexpr double undecidedMargin = 0x1p-30;

// The samples x = 0 … xLast of sample row y (on the disc) and their mirror images −x.
struct DiscSpan {
    const BlendConstants* blend;
    std::int16_t y;
    std::int32_t xLast;
    const float* refraction;     // [x]: refracTable at x's lens index; padded with zeros
    const float* mirror;         // [x]: mirrorTable at x's lens index, read from the first
                                 // vector that reaches firstMirrored on; padded with zeros
    std::int32_t firstMirrored;  // the mirror factor of every x below it is 0
    std::int32_t* centre;        // centre[x] receives sample x, for |x| ≤ xLast; written up
                                 // to maxLanes beyond
    std::int32_t* undecided;     // receives the x of each undecided sample
    std::int32_t undecidedCount;
};

// The blend for r² = first … first + count − 1 and one pair of board values.
struct BlendJob {
    const BlendConstants* blend;
    std::int32_t firstRSquared, count;
    double c1, c2;
    std::int32_t* values;
    bool* undecided;
};

struct VectorKernels {
    // indices[x], the lens index of (x, y), for x = 0 … xLast and up to a vector's width beyond
    void (*lensIndices)(std::int32_t radius, std::int16_t y, std::int32_t xLast,
                        std::int32_t* indices);
    void (*shadeDiscSpan)(DiscSpan& span);
    void (*blendRun)(BlendJob& job);
    const char* target;
};

// The kernels for the best target this processor runs, or those useVectorTarget chose.
const VectorKernels& vectorKernels();

// Makes the target of that name (as Highway names it, such as "AVX2") the one vectorKernels
// gives from now on, if this build has it and the processor runs it; returns whether it did.
// For the benchmark and the tests, which compare the targets on one processor.
bool useVectorTarget(const char* target);

inline constexpr int maxLanes = 16;  // padding for the widest vector (16 binary32 lanes)

}  // namespace sphere::fast
