#pragma once
// What the vector kernels of vector_kernels.cpp work on; one kernel set per vector target.
#include <cstdint>
#include <type_traits>

namespace sphere::fast {

// A Profile's blend as exact integer arithmetic. Its constants are whole numbers of tenths
// (0.1, 0.9, 1.5, 0.5) and r² enters divided by mixDivisor, so the exact value of the blend is
// (c1·w1 + c2·w2) / divisor with whole numbers w1 = w1Base − w1Slope·r² and w2 = w2Slope·r² +
// w2Base. The value computed with a 64-bit significand (or in binary64) differs from that
// quotient by less than 10⁻¹³, while a quotient that is not whole lies at least 1 / divisor
// (about 6·10⁻⁷) from every whole number: there the truncation of both is the same. Where the
// quotient is whole, the arithmetic decides on which side of it the formula lands: the sample
// is undecided and goes to shadeSample, unless the formula is exact there (c1 = c2 for
// LinearMix, c1 = c2 = 0 for WeightedSum).
struct BlendConstants {
    bool linearMix;
    std::int32_t w1Base, w1Slope, w2Slope, w2Base, divisor;
    float inverseDivisor;  // 1 / divisor, rounded: the quotient is corrected by its remainder
    std::int32_t checkerDark, checkerLight;
};

// The samples x = 0 … xLast of sample row y (on the disc) and their mirror images −x.
struct DiscSpan {
    const BlendConstants* blend;
    std::int16_t y;
    std::int32_t xLast;
    std::int32_t lastIndex;      // radius − 1, the largest lens index
    const float* refraction;     // refracTable ÷ boardScale (exact), readable maxLanes
                                 // entries beyond lastIndex; no product of an entry and a
                                 // coordinate reaches the 16-bit cut
    const float* mirror;         // mirrorTable, readable the same way
    bool nonNegative;            // c1·w1 + c2·w2 ≥ 0 for every sample of the span
    std::int32_t firstMirrored;  // the mirror factor of every x below it is 0
    std::int32_t* columnSums;    // [x], |x| ≤ xLast: gets sample x − board[x] added; read
                                 // and written again up to maxLanes beyond
    const std::int32_t* board;   // [x]: the board's value of sample x, read the same way
    std::int32_t* undecided;     // receives the x of each undecided sample, whose sum is left
    std::int32_t undecidedCount;
};

// Calls shade(linearMix, nonNegative) with the span's blend rule and sign as compile-time
// constants (std::bool_constant), so that a kernel is made for each of the four.
template <class Shade>
void withSpanKind(const DiscSpan& span, Shade shade) {
    const auto withSign = [&span, &shade](auto linearMix) {
        if (span.nonNegative) {
            shade(linearMix, std::true_type{});
        } else {
            shade(linearMix, std::false_type{});
        }
    };
    if (span.blend->linearMix) {
        withSign(std::true_type{});
    } else {
        withSign(std::false_type{});
    }
}

// The blend for r² = first … first + count − 1 and one pair of board values.
struct BlendJob {
    const BlendConstants* blend;
    std::int32_t firstRSquared, count;
    std::int32_t c1, c2;
    std::int32_t* values;
    bool* undecided;
};

struct VectorKernels {
    // indices[x], the lens index of (x, y), for x = 0 … xLast and up to a vector's width beyond
    void (*lensIndices)(std::int32_t radius, std::int16_t y, std::int32_t xLast,
                        std::int32_t* indices);
    void (*shadeDiscSpan)(DiscSpan& span);
    // values[c], the pixel value of sums[4·c … 4·c + 3], for c = 0 … count − 1 and up to a
    // vector's width beyond (sums read that far)
    void (*pixelValues)(const std::int32_t* sums, std::int32_t count, std::int16_t* values);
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
