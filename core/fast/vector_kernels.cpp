// The vector kernels, compiled once for each vector target by Highway's foreach_target.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "core/fast/vector_kernels.cpp"
#include <hwy/foreach_target.h>  // must come before highway.h
#include <hwy/highway.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "core/fast/vector_kernels.h"
#include "core/renderer.h"
#if HWY_ARCH_WASM
#include "core/fast/wasm_kernels.h"
#endif

HWY_BEFORE_NAMESPACE();
namespace sphere::fast::HWY_NAMESPACE {

namespace hn = hwy::HWY_NAMESPACE;

// checker() on a texture coordinate: it counts by its low 16 bits read as signed, and is
// divided by boardScale truncating toward zero, as the 16-bit arithmetic of the board does.
constexpr int boardScaleShift = std::countr_zero(static_cast<unsigned>(boardScale));
static_assert(boardScale == 1 << boardScaleShift, "the division is a shift");

// A whole number 0 ≤ w < 2^23 in binary32 as an integer: the bits of w + 2^23 are those of
// 2^23 but for the low ones, which hold w; a number that is not whole is rounded to the nearest
// by the addition (Highway's conversions also handle values out of range, at several
// operations more, and plain code would call the library).
constexpr float wholeOffset = 0x1p23f;
constexpr std::int32_t wholeOffsetBits = 0x4B000000;

// A texture coordinate divided by boardScale toward zero, after its 16-bit cut.
inline std::int32_t scalarQuarter(std::int32_t coordinate) {
    const auto cut = static_cast<std::int16_t>(coordinate);
    return cut / boardScale;
}

// The pixel value of four column sums: the 16-bit pixel sum wraps as the scan's does.
inline std::int16_t scalarPixelValue(const std::int32_t* sums) {
    const auto pixelSum = static_cast<std::int16_t>(sums[0] + sums[1] + sums[2] + sums[3]);
    return static_cast<std::int16_t>(pixelSum / (samplesPerSide * samplesPerSide));
}

#if HWY_TARGET == HWY_SCALAR
// The integer square roots of x*x + y*y for x = 0, 1, 2, ... in turn, without a root: at x = 0
// it is |y|, and from one x to the next it grows by at most 1 (so does the distance). No
// branch: the steps come irregularly, and a branch on them would often be mispredicted.
class RootSteps {
public:
    explicit RootSteps(std::int32_t y)
        : root(y < 0 ? -y : y), nextSquare((root + 1) * (root + 1)) {}
    // the root of rSquared, the next x's squared distance
    std::int32_t next(std::int32_t rSquared) {
        const std::int32_t step = nextSquare <= rSquared ? 1 : 0;
        root += step;
        nextSquare += (2 * root + 1) & -step;
        return root;
    }

private:
    std::int32_t root, nextSquare;
};

// The exact blend of BlendConstants, its division by the divisor d a multiplication (Granlund
// and Montgomery): for 0 ≤ n < 2^31, ⌊n / d⌋ = ⌊n·m / 2^s⌋ with s = 32 + ⌊log2 d⌋ and m =
// ⌈2^s / d⌉ ≤ 2^32. m / 2^s exceeds 1 / d by less than 2^−s < 1 / (2^31·d), so n·m / 2^s exceeds
// n / d by less than 1 / d, too little to reach the next whole number; n·m stays below 2^63.
// The constants are the object's own, so that a loop keeps them in registers (a store to the
// column sums could change the span's, as far as the compiler knows).
template <bool linearMix, bool nonNegative>
class ScalarBlend {
public:
    explicit ScalarBlend(const BlendConstants& k)
        : w1Base(k.w1Base),
          w1Slope(linearMix ? 1 : k.w1Slope),  // LinearMix's slopes are 1 (see blendConstantsOf)
          w2Slope(linearMix ? 1 : k.w2Slope),
          w2Base(k.w2Base),
          divisor(k.divisor),
          shift(32 + std::bit_width(static_cast<std::uint32_t>(k.divisor)) - 1),
          multiplier(((std::uint64_t{1} << shift) + static_cast<std::uint64_t>(k.divisor) - 1) /
                     static_cast<std::uint64_t>(k.divisor)) {}

    std::int32_t w1(std::int32_t rSquared) const { return w1Base - w1Slope * rSquared; }
    std::int32_t w2(std::int32_t rSquared) const { return w2Slope * rSquared + w2Base; }

    // The blend of c1 and c2 with the weights w1 and w2; undecided where the quotient is whole
    // and the formula not exact.
    std::int32_t operator()(std::int32_t w1, std::int32_t w2, std::int32_t c1, std::int32_t c2,
                            bool& undecided) const {
        const std::int32_t n = c1 * w1 + c2 * w2;
        const std::uint32_t magnitude = nonNegative || n >= 0 ? static_cast<std::uint32_t>(n)
                                                              : 0u - static_cast<std::uint32_t>(n);
        const auto whole = static_cast<std::int32_t>((magnitude * multiplier) >> shift);
        const bool exact = linearMix ? c1 == c2 : (c1 | c2) == 0;
        undecided = static_cast<std::int32_t>(magnitude) == whole * divisor && !exact;
        return nonNegative || n >= 0 ? whole : -whole;
    }

private:
    std::int32_t w1Base, w1Slope, w2Slope, w2Base, divisor;
    int shift;
    std::uint64_t multiplier;
};

// The truncated product of a binary32 factor and a coordinate held in binary64: exact there.
inline std::int32_t scalarProduct(float factor, double coordinate) {
    return static_cast<std::int32_t>(static_cast<double>(factor) * coordinate);
}

// One lane (the baseline for processors without SSSE3 where the compiler is GCC before 12.3):
// plain code, the two sides of each x in turn, which share all but the sign of u.
template <bool linearMix, bool nonNegative>
void shadeDiscSpanFor(DiscSpan& span) {
    const ScalarBlend<linearMix, nonNegative> blend(*span.blend);
    const std::int32_t dark = span.blend->checkerDark, light = span.blend->checkerLight;
    const std::int32_t y = span.y, xLast = span.xLast, firstMirrored = span.firstMirrored;
    const double yCoordinate = y;
    const float* const refraction = span.refraction;
    const float* const mirror = span.mirror;
    std::int32_t* const sums = span.columnSums;
    const std::int32_t* const board = span.board;
    std::int32_t* const undecidedList = span.undecided;
    std::int32_t undecidedCount = span.undecidedCount;
    const auto add = [&](std::int32_t x, std::int32_t value, bool undecided) {
        if (undecided) {
            undecidedList[undecidedCount++] = x;
        } else {
            sums[x] += value - board[x];
        }
    };
    RootSteps root(y);
    std::int32_t rSquared = y * y;
    double xCoordinate = 0.0;  // x, stepped exactly
    // Below firstMirrored (withMirror false) the mirror factor is 0 without looking, and c2 too.
    const auto shade = [&](std::int32_t x, auto withMirror) {
        // x² + y² is below radius² on the disc: the root needs no clamp to lastIndex
        const std::int32_t index = root.next(rSquared);
        const float f = refraction[index];
        const std::int32_t qu = scalarProduct(f, xCoordinate);  // f is already ÷ boardScale
        const std::int32_t b1 = scalarProduct(f, yCoordinate) + boardOffsetV;
        const std::int32_t c1Right = (((qu + boardOffsetU) ^ b1) & boardLightBit) != 0 ? light
                                                                                       : dark;
        const std::int32_t c1Left = (((boardOffsetU - qu) ^ b1) & boardLightBit) != 0 ? light
                                                                                      : dark;
        std::int32_t c2Right = 0, c2Left = 0;
        if constexpr (decltype(withMirror)::value) {
            const float g = mirror[index];
            if (g != 0.0f) {
                const std::int32_t qm = scalarQuarter(scalarProduct(g, xCoordinate));
                const std::int32_t b2 = scalarQuarter(scalarProduct(g, yCoordinate)) + boardOffsetV;
                c2Right = (((qm + boardOffsetU) ^ b2) & boardLightBit) != 0 ? light : dark;
                c2Left = (((boardOffsetU - qm) ^ b2) & boardLightBit) != 0 ? light : dark;
            }
        }
        const std::int32_t w1 = blend.w1(rSquared);
        const std::int32_t w2 = decltype(withMirror)::value ? blend.w2(rSquared) : 0;
        bool undecided = false;
        std::int32_t value = blend(w1, w2, c1Right, c2Right, undecided);
        add(x, value, undecided);
        rSquared += 2 * x + 1;
        xCoordinate += 1.0;
        if (x == 0) return;  // the right's
        // the board's squares are wide: mostly both sides see the same values
        if (c1Left != c1Right || c2Left != c2Right) {
            value = blend(w1, w2, c1Left, c2Left, undecided);
        }
        add(-x, value, undecided);
    };
    std::int32_t x = 0;
    for (; x < firstMirrored && x <= xLast; ++x) shade(x, std::false_type{});
    for (; x <= xLast; ++x) shade(x, std::true_type{});
    span.undecidedCount = undecidedCount;
}

void pixelValues(const std::int32_t* sums, std::int32_t count, std::int16_t* values) {
    for (std::int32_t c = 0; c < count; ++c) values[c] = scalarPixelValue(sums + 4 * c);
}

void lensIndices(std::int32_t radius, std::int16_t y, std::int32_t xLast, std::int32_t* indices) {
    RootSteps root(y);
    for (std::int32_t x = 0; x <= xLast; ++x) {
        indices[x] = std::min(root.next(x * x + std::int32_t{y} * y), radius - 1);
    }
}

template <bool linearMix>
void blendRunFor(BlendJob& job) {
    const ScalarBlend<linearMix, false> blend(*job.blend);
    for (std::int32_t i = 0; i < job.count; ++i) {
        const std::int32_t rSquared = job.firstRSquared + i;
        job.values[i] = blend(blend.w1(rSquared), blend.w2(rSquared), job.c1, job.c2,
                              job.undecided[i]);
    }
}
#else
using DI = hn::ScalableTag<std::int32_t>;  // the samples' lanes
using DF = hn::Rebind<float, DI>;
using DD = hn::Repartition<double, DF>;  // half as many binary64 lanes, for the products
using DIH = hn::Rebind<std::int32_t, DD>;
using DFH = hn::Rebind<float, DD>;
using VI = hn::Vec<DI>;
using VF = hn::Vec<DF>;
using VD = hn::Vec<DD>;
using MI = hn::Mask<DI>;

// A Profile's blend constants in lanes, made once a span so that the loops keep them in
// registers.
struct BlendLanes {
    explicit BlendLanes(const BlendConstants& k)
        : w1Base(hn::Set(DI(), k.w1Base)),
          w1Slope(hn::Set(DI(), k.w1Slope)),
          w2Slope(hn::Set(DI(), k.w2Slope)),
          w2Base(hn::Set(DI(), k.w2Base)),
          divisor(hn::Set(DI(), k.divisor)),
          inverseDivisor(hn::Set(DF(), k.inverseDivisor)),
          dark(hn::Set(DI(), k.checkerDark)),
          light(hn::Set(DI(), k.checkerLight)),
          offsetU(hn::Set(DI(), boardOffsetU)),
          offsetV(hn::Set(DI(), boardOffsetV)),
          lightBit(hn::Set(DI(), boardLightBit)),
          belowScale(hn::Set(DI(), boardScale - 1)) {}
    VI w1Base, w1Slope, w2Slope, w2Base, divisor;
    VF inverseDivisor;
    VI dark, light;
    VI offsetU, offsetV, lightBit, belowScale;  // the board's
};

HWY_INLINE VI smallWholeToInt(VF whole) {
    const DF df;
    return hn::Sub(hn::BitCast(DI(), hn::Add(whole, hn::Set(df, wholeOffset))),
                   hn::Set(DI(), wholeOffsetBits));
}

// Binary32 lanes truncated toward zero to 32 bits, for values far inside the range: on x86 the
// conversion needs none of the fix-ups that Highway's ConvertTo adds for values beyond it.
HWY_INLINE VI truncatedWhole(VF value) {
#if HWY_TARGET == HWY_AVX3
    return VI{_mm512_cvttps_epi32(value.raw)};
#elif HWY_TARGET == HWY_AVX2
    return VI{_mm256_cvttps_epi32(value.raw)};
#elif HWY_TARGET == HWY_SSE4 || HWY_TARGET == HWY_SSSE3
    return VI{_mm_cvttps_epi32(value.raw)};
#else
    return hn::ConvertTo(DI(), value);
#endif
}

// The integer square root of a squared distance r² below 2^22: the whole part of its correctly
// rounded binary32 root, since below (k + 1)² the root lies at least 1/(2k + 2) under k + 1,
// far more than half a binary32 step there (k < 2048).
HWY_INLINE VI integerRootOf(VI rSquared) {
    return truncatedWhole(hn::Sqrt(hn::ConvertTo(DF(), rSquared)));
}

// The lens index of a squared distance r² below 2^22: its integer root, at most lastIndex.
HWY_INLINE VI lensIndexOf(VI rSquared, VI lastIndex) {
    return hn::Min(integerRootOf(rSquared), lastIndex);
}

// table[index] for each lane: the indices of consecutive x grow by 0 or 1 (the root grows by
// at most 1 a step), so all lie within one vector's width of the first lane's.
HWY_INLINE VF lookUp(const float* HWY_RESTRICT table, VI index) {
    const DF df;
    const std::int32_t first = hn::GetLane(index);
    const VF window = hn::LoadU(df, table + first);
    return hn::TableLookupLanes(window,
                                hn::IndicesFromVec(df, hn::Sub(index, hn::Set(DI(), first))));
}

// Binary64 lanes truncated toward zero to 32 bits. The products are far inside the range, so
// on x86 the conversion needs none of the clamping that Highway's DemoteTo adds.
HWY_INLINE hn::Vec<DIH> truncated(DIH dih, VD value) {
#if HWY_TARGET == HWY_AVX3
    (void)dih;
    return hn::Vec<DIH>{_mm512_cvttpd_epi32(value.raw)};
#elif HWY_TARGET == HWY_AVX2
    (void)dih;
    return hn::Vec<DIH>{_mm256_cvttpd_epi32(value.raw)};
#elif HWY_TARGET == HWY_SSE4 || HWY_TARGET == HWY_SSSE3
    (void)dih;
    return hn::Vec<DIH>{_mm_cvttpd_epi32(value.raw)};
#else
    return hn::DemoteTo(dih, value);
#endif
}

// The truncated products of the factors and the coordinates (xLow: the low half of the lanes,
// xHigh: the high half), each exact in binary64.
HWY_INLINE VI truncatedProducts(VF factor, VD xLow, VD xHigh) {
    const DD dd;
    const DFH dfh;
    const DIH dih;
    const VD low = hn::Mul(hn::PromoteTo(dd, hn::LowerHalf(dfh, factor)), xLow);
    const VD high = hn::Mul(hn::PromoteTo(dd, hn::UpperHalf(dfh, factor)), xHigh);
    return hn::Combine(DI(), truncated(dih, high), truncated(dih, low));
}

// The truncated product of binary32 factors and whole coordinates (as binary32), from the
// product rounded to binary32. Where that is not a whole number it truncates as the exact one:
// both lie between the same two whole numbers, which binary32 holds. Where it is whole, the
// exact product may lie just below it: whole has those lanes.
struct RoundedProduct {
    VI truncated;
    hn::Mask<DF> whole;
};

HWY_INLINE RoundedProduct roundedProductOf(VF factor, VF coordinate) {
    const VF product = hn::Mul(factor, coordinate);
    const VI truncatedProduct = truncatedWhole(product);
    return {truncatedProduct, hn::Eq(product, hn::ConvertTo(DF(), truncatedProduct))};
}

// The truncated products a vector of samples needs, of the refraction factors f and (withMirror)
// the mirror factors g with x and with y.
struct Products {
    VI fx, fy, gx, gy;
};

// The lanes whose rounded product is whole and may not be exact: a product of 0 is exact, its
// factor or its coordinate being 0 (x = 0, y = 0, g = 0, the tables' zeros beyond the disc).
HWY_INLINE MI inexactWhole(const RoundedProduct& product) {
    const DI di;
    return hn::AndNot(hn::Eq(product.truncated, hn::Zero(di)), hn::RebindMask(di, product.whole));
}

// Each product from binary32 lanes; where one of them on the disc may be inexact, all of them
// again from binary64 lanes, which hold them exactly (lanes beyond the disc are left out).
template <bool withMirror>
HWY_INLINE Products productsOf(VF f, VF g, VI x, VF xF, VF yF, VI xEnd) {
    const DF df;
    const DI di;
    const RoundedProduct fx = roundedProductOf(f, xF);
    const RoundedProduct fy = roundedProductOf(f, yF);
    const RoundedProduct gx = withMirror ? roundedProductOf(g, xF) : fx;
    const RoundedProduct gy = withMirror ? roundedProductOf(g, yF) : fy;
    Products p{fx.truncated, fy.truncated, gx.truncated, gy.truncated};
    const hn::Mask<DF> whole = hn::Or(hn::Or(fx.whole, fy.whole), hn::Or(gx.whole, gy.whole));
    if (HWY_UNLIKELY(!hn::AllFalse(df, whole))) {
        const MI inexact = hn::Or(hn::Or(inexactWhole(fx), inexactWhole(fy)),
                                  hn::Or(inexactWhole(gx), inexactWhole(gy)));
        if (!hn::AllFalse(di, hn::And(inexact, hn::Lt(x, xEnd)))) {
            const DD dd;
            const DFH dfh;
            const VD xLow = hn::PromoteTo(dd, hn::LowerHalf(dfh, xF));
            const VD xHigh = hn::PromoteTo(dd, hn::UpperHalf(dfh, xF));
            const VD y = hn::PromoteTo(dd, hn::LowerHalf(dfh, yF));
            p.fx = truncatedProducts(f, xLow, xHigh);
            p.fy = truncatedProducts(f, y, y);
            if constexpr (withMirror) {
                p.gx = truncatedProducts(g, xLow, xHigh);
                p.gy = truncatedProducts(g, y, y);
            }
        }
    }
    return p;
}

// A texture coordinate cut to 16 bits and divided by boardScale toward zero.
HWY_INLINE VI quarter(const BlendLanes& k, VI coordinate) {
    const VI cut = hn::ShiftRight<16>(hn::ShiftLeft<16>(coordinate));
    const VI towardZero = hn::And(hn::ShiftRight<31>(cut), k.belowScale);
    return hn::ShiftRight<boardScaleShift>(hn::Add(cut, towardZero));
}

// Where the board is light at (u, v) (right) and at (−u, v) (left): the truncation of an exact
// product is odd, and so is the division toward zero; the one coordinate whose negation leaves
// 16 bits, −32768, changes only bits above the light bit.
HWY_INLINE void lightSquaresOfQuarters(const BlendLanes& k, VI qu, VI qv, MI& right, MI& left) {
    const VI b = hn::Add(qv, k.offsetV);
    right = hn::TestBit(hn::Xor(hn::Add(qu, k.offsetU), b), k.lightBit);
    left = hn::TestBit(hn::Xor(hn::Sub(k.offsetU, qu), b), k.lightBit);
}

HWY_INLINE void lightSquares(const BlendLanes& k, VI u, VI v, MI& right, MI& left) {
    lightSquaresOfQuarters(k, quarter(k, u), quarter(k, v), right, left);
}

// slope · r² for a weight of the blend; LinearMix's slopes are 1 (see blendConstantsOf).
template <bool linearMix>
HWY_INLINE VI slope(VI slopeLanes, VI rSquared) {
    if constexpr (linearMix) return rSquared;
    return hn::Mul(slopeLanes, rSquared);
}

// The exact blend (see BlendConstants) of c1 and c2 with the weights w1 and w2 of the lanes'
// squared distances: the quotient's nearest whole number from binary32 (off by at most one),
// corrected by the exact remainder. With nonNegative, c1·w1 + c2·w2 is known not to be
// negative, and its sign is not looked at.
template <bool linearMix, bool nonNegative = false>
HWY_INLINE VI blend(const BlendLanes& k, VI w1, VI w2, VI c1, VI c2, MI& undecided) {
    const DI di;
    const DF df;
    const VI n = hn::Add(hn::Mul(c1, w1), hn::Mul(c2, w2));
    const VI magnitude = nonNegative ? n : hn::Abs(n);
    // the addition of 2^23 rounds the quotient (below 2^23) to the nearest whole number
    const VI nearest = smallWholeToInt(hn::Mul(hn::ConvertTo(df, magnitude), k.inverseDivisor));
    const VI remainder = hn::Sub(magnitude, hn::Mul(nearest, k.divisor));
    const VI whole = hn::Add(nearest, hn::ShiftRight<31>(remainder));
    const MI exact = linearMix ? hn::Eq(c1, c2) : hn::Eq(hn::Or(c1, c2), hn::Zero(di));
    undecided = hn::AndNot(exact, hn::Eq(remainder, hn::Zero(di)));
    if constexpr (nonNegative) return whole;
    const VI sign = hn::ShiftRight<31>(n);
    return hn::Sub(hn::Xor(whole, sign), sign);
}

// Notes the x of each lane of undecided, x0 … x0 + lanes − 1, as sign · x.
HWY_NOINLINE void noteUndecided(MI undecided, std::int32_t x0, std::int32_t sign, DiscSpan& span) {
    const DI di;
    std::uint8_t bits[(maxLanes + 7) / 8] = {};
    hn::StoreMaskBits(di, undecided, bits);
    const auto lanes = static_cast<std::int32_t>(hn::Lanes(di));
    for (std::int32_t lane = 0; lane < lanes; ++lane) {
        if (((bits[lane / 8] >> (lane % 8)) & 1) != 0) {
            span.undecided[span.undecidedCount++] = sign * (x0 + lane);
        }
    }
}

// Samples x and −x share their squared distance, lens factors and scaled coordinates but for
// the sign of u. Where no lane sees a mirror image (withMirror false), c2 is 0 without looking,
// and the blend of each board value is made once for both sides.
// x holds x0 … x0 + lanes − 1, xF the same as binary32, index their lens indices, yF y as
// binary32.
template <bool linearMix, bool nonNegative, bool withMirror, bool edge>
HWY_INLINE void shadeLanes(const BlendLanes& k, std::int32_t x0, VI x, VF xF, VI rSquared, VI index,
                           VF yF, VI xEnd, const DiscSpan& constSpan, DiscSpan& span) {
    const DI di;
    const auto lanes = static_cast<std::int32_t>(hn::Lanes(di));
    const VF f = lookUp(constSpan.refraction, index);
    const VF g = withMirror ? lookUp(constSpan.mirror, index) : f;
    const Products products = productsOf<withMirror>(f, g, x, xF, yF, xEnd);
    MI light1Right, light1Left;
    // f is already divided by boardScale, and the products need no cut
    lightSquaresOfQuarters(k, products.fx, products.fy, light1Right, light1Left);
    const VI w1 = hn::Sub(k.w1Base, slope<linearMix>(k.w1Slope, rSquared));
    MI undecidedRight, undecidedLeft;
    VI right, left;
    if constexpr (withMirror) {
        const DF df;
        const VI w2 = hn::Add(slope<linearMix>(k.w2Slope, rSquared), k.w2Base);
        const MI seen = hn::RebindMask(di, hn::Ne(g, hn::Zero(df)));
        MI light2Right, light2Left;
        lightSquares(k, products.gx, products.gy, light2Right, light2Left);
        const VI c2Right = hn::IfThenElseZero(seen, hn::IfThenElse(light2Right, k.light, k.dark));
        const VI c2Left = hn::IfThenElseZero(seen, hn::IfThenElse(light2Left, k.light, k.dark));
        right = blend<linearMix, nonNegative>(
            k, w1, w2, hn::IfThenElse(light1Right, k.light, k.dark), c2Right, undecidedRight);
        left = blend<linearMix, nonNegative>(k, w1, w2, hn::IfThenElse(light1Left, k.light, k.dark),
                                             c2Left, undecidedLeft);
    } else {
        const VI zero = hn::Zero(di);
        MI undecidedDark, undecidedLight;
        const VI dark = blend<linearMix, nonNegative>(k, w1, zero, k.dark, zero, undecidedDark);
        const VI light = blend<linearMix, nonNegative>(k, w1, zero, k.light, zero, undecidedLight);
        right = hn::IfThenElse(light1Right, light, dark);
        left = hn::IfThenElse(light1Left, light, dark);
        undecidedRight = hn::Or(hn::And(light1Right, undecidedLight),
                                hn::AndNot(light1Right, undecidedDark));
        undecidedLeft = hn::Or(hn::And(light1Left, undecidedLight),
                               hn::AndNot(light1Left, undecidedDark));
    }
    // Each sample in place of its board value in the column sums: x ≤ xLast on the right,
    // 0 < x ≤ xLast on the left (x = 0 is the right's), and not the undecided ones. Only the
    // first and the last lanes of a span (edge) reach beyond those.
    std::int32_t* const sums = constSpan.columnSums;
    const std::int32_t* const board = constSpan.board;
    const std::int32_t leftFirst = -x0 - (lanes - 1);  // the left lanes in memory's order
    VI addRight = hn::Sub(right, hn::LoadU(di, board + x0));
    VI addLeft = hn::Sub(left, hn::Reverse(di, hn::LoadU(di, board + leftFirst)));
    if constexpr (edge) {
        const MI onRight = hn::Lt(x, xEnd);
        const MI onLeft = hn::And(onRight, hn::Gt(x, hn::Zero(di)));
        undecidedRight = hn::And(undecidedRight, onRight);
        undecidedLeft = hn::And(undecidedLeft, onLeft);
        addRight = hn::IfThenElseZero(onRight, addRight);
        addLeft = hn::IfThenElseZero(onLeft, addLeft);
    }
    if (!hn::AllFalse(di, hn::Or(undecidedRight, undecidedLeft))) {
        addRight = hn::IfThenZeroElse(undecidedRight, addRight);
        addLeft = hn::IfThenZeroElse(undecidedLeft, addLeft);
        noteUndecided(undecidedRight, x0, 1, span);
        noteUndecided(undecidedLeft, x0, -1, span);
    }
    hn::StoreU(hn::Add(hn::LoadU(di, sums + x0), addRight), di, sums + x0);
    hn::StoreU(hn::Add(hn::LoadU(di, sums + leftFirst), hn::Reverse(di, addLeft)), di,
               sums + leftFirst);
}

// One vector of lanes; the span's first and last (edge) with the masks for its ends.
template <bool linearMix, bool nonNegative, bool withMirror>
HWY_INLINE void shadeVector(const BlendLanes& k, std::int32_t x0, VI x, VF xF, VI rSquared,
                            VI index, VF yF, VI xEnd, const DiscSpan& constSpan, DiscSpan& span) {
    const auto lanes = static_cast<std::int32_t>(hn::Lanes(DI()));
    if (x0 == 0 || x0 + lanes > constSpan.xLast) {
        shadeLanes<linearMix, nonNegative, withMirror, true>(k, x0, x, xF, rSquared, index, yF,
                                                             xEnd, constSpan, span);
    } else {
        shadeLanes<linearMix, nonNegative, withMirror, false>(k, x0, x, xF, rSquared, index, yF,
                                                              xEnd, constSpan, span);
    }
}

template <bool linearMix, bool nonNegative>
void shadeDiscSpanFor(DiscSpan& span) {
    const DI di;
    const DF df;
    const BlendLanes k(*span.blend);
    const auto lanes = static_cast<std::int32_t>(hn::Lanes(di));
    const VI ySquared = hn::Set(di, std::int32_t{span.y} * span.y);
    const VF yF = hn::Set(df, span.y);
    const VI xEnd = hn::Set(di, span.xLast + 1);
    const DiscSpan constSpan = span;
    // x0 … x0 + lanes − 1, stepped by exact additions rather than made lane by lane each time
    const VI step = hn::Set(di, lanes);
    const VF stepF = hn::Set(df, static_cast<float>(lanes));
    VI x = hn::Iota(di, 0);
    VF xF = hn::Iota(df, 0);
    // x² + y², exact below 2^22, stepped as (x + lanes)² = x² + 2·lanes·x + lanes², a shift
    const VI laneSquare = hn::Set(di, lanes * lanes);
    const int doubleLanesShift = std::countr_zero(static_cast<unsigned>(2 * lanes));
    VI rSquared = hn::Add(hn::Mul(x, x), ySquared);
    // The lens indices, with no clamp to the last one: only lanes beyond the disc, which are
    // left out, go past it, and the tables are readable a vector's width beyond. Each is made a
    // vector ahead, so that its root's latency passes while the vector before is shaded.
    VI index = integerRootOf(rSquared);
    const auto shadeAndAdvance = [&](std::int32_t x0, auto withMirror) {
        const VI nextRSquared = hn::Add(
            rSquared, hn::Add(hn::ShiftLeftSame(x, doubleLanesShift), laneSquare));
        const VI nextIndex = integerRootOf(nextRSquared);
        shadeVector<linearMix, nonNegative, decltype(withMirror)::value>(
            k, x0, x, xF, rSquared, index, yF, xEnd, constSpan, span);
        rSquared = nextRSquared;
        index = nextIndex;
        x = hn::Add(x, step);
        xF = hn::Add(xF, stepF);
    };
    std::int32_t x0 = 0;
    for (; x0 + lanes <= constSpan.firstMirrored && x0 <= constSpan.xLast; x0 += lanes) {
        shadeAndAdvance(x0, std::false_type{});
    }
    for (; x0 <= constSpan.xLast; x0 += lanes) shadeAndAdvance(x0, std::true_type{});
}

// The pixel values of the column sums sums[4·c … 4·c + 3] for c = 0 … count − 1 (and up to a
// vector's width of pixels beyond): the 16-bit pixel sum wraps as the scan's does, and is
// divided by 16 toward zero. Adjacent sums are added pairwise, twice.
void pixelValues(const std::int32_t* sums, std::int32_t count, std::int16_t* values) {
    const DI di;
    const hn::Rebind<std::int16_t, DI> d16;
    const auto lanes = static_cast<std::int32_t>(hn::Lanes(di));
    std::int32_t c = 0;
    for (; c + lanes <= count; c += lanes) {
        const std::int32_t* const s = sums + 4 * c;
        const VI a = hn::LoadU(di, s);
        const VI b = hn::LoadU(di, s + lanes);
        const VI e = hn::LoadU(di, s + 2 * lanes);
        const VI f = hn::LoadU(di, s + 3 * lanes);
        const VI pairsLow = hn::Add(hn::ConcatEven(di, b, a), hn::ConcatOdd(di, b, a));
        const VI pairsHigh = hn::Add(hn::ConcatEven(di, f, e), hn::ConcatOdd(di, f, e));
        const VI sum = hn::Add(hn::ConcatEven(di, pairsHigh, pairsLow),
                               hn::ConcatOdd(di, pairsHigh, pairsLow));
        const VI wrapped = hn::ShiftRight<16>(hn::ShiftLeft<16>(sum));
        const VI towardZero = hn::And(hn::ShiftRight<31>(wrapped), hn::Set(di, 15));
        hn::StoreU(hn::DemoteTo(d16, hn::ShiftRight<4>(hn::Add(wrapped, towardZero))), d16,
                   values + c);
    }
    for (; c < count; ++c) values[c] = scalarPixelValue(sums + 4 * c);
}

// The lens indices of x = 0 … xLast, by the spans' own formula; the lanes beyond xLast may lie
// off the disc: they get at most radius − 1.
void lensIndices(std::int32_t radius, std::int16_t y, std::int32_t xLast, std::int32_t* indices) {
    const DI di;
    const auto lanes = static_cast<std::int32_t>(hn::Lanes(di));
    const VI ySquared = hn::Set(di, std::int32_t{y} * y);
    const VI lastIndex = hn::Set(di, radius - 1);
    VI x = hn::Iota(di, 0);
    for (std::int32_t x0 = 0; x0 <= xLast; x0 += lanes) {
        hn::StoreU(lensIndexOf(hn::Add(hn::Mul(x, x), ySquared), lastIndex), di, indices + x0);
        x = hn::Add(x, hn::Set(di, lanes));
    }
}

template <bool linearMix>
void blendRunFor(BlendJob& job) {
    const DI di;
    const auto lanes = static_cast<std::int32_t>(hn::Lanes(di));
    const BlendLanes k(*job.blend);
    const VI c1 = hn::Set(di, job.c1);
    const VI c2 = hn::Set(di, job.c2);
    std::int32_t values[maxLanes];
    std::uint8_t bits[(maxLanes + 7) / 8];
    for (std::int32_t first = 0; first < job.count; first += lanes) {
        MI undecided;
        const VI rSquared = hn::Iota(di, job.firstRSquared + first);
        const VI w1 = hn::Sub(k.w1Base, hn::Mul(k.w1Slope, rSquared));
        const VI w2 = hn::Add(hn::Mul(k.w2Slope, rSquared), k.w2Base);
        hn::StoreU(blend<linearMix>(k, w1, w2, c1, c2, undecided), di, values);
        hn::StoreMaskBits(di, undecided, bits);
        for (std::int32_t lane = 0; lane < lanes && first + lane < job.count; ++lane) {
            job.values[first + lane] = values[lane];
            job.undecided[first + lane] = ((bits[lane / 8] >> (lane % 8)) & 1) != 0;
        }
    }
}
#endif

void shadeDiscSpan(DiscSpan& span) {
    withSpanKind(span, [&span](auto linearMix, auto nonNegative) {
        shadeDiscSpanFor<decltype(linearMix)::value, decltype(nonNegative)::value>(span);
    });
}

void blendRun(BlendJob& job) {
    if (job.blend->linearMix) {
        blendRunFor<true>(job);
    } else {
        blendRunFor<false>(job);
    }
}

const char* targetName() { return hwy::TargetName(HWY_TARGET); }

}  // namespace sphere::fast::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
#if HWY_ARCH_X86
#include "core/x86_features.h"
#endif

namespace sphere::fast {

namespace {

#define SPHERE_KERNELS(target)                                                                 \
    VectorKernels {                                                                            \
        &target::lensIndices, &target::shadeDiscSpan, &target::pixelValues, &target::blendRun, \
            target::targetName()                                                               \
    }

// A target compiled here and whether this processor runs it.
struct Candidate {
    bool runs;
    VectorKernels kernels;
};

constexpr int maxCandidates = 5;
struct Candidates {
    Candidate list[maxCandidates];
    int count = 0;
};

// The targets compiled here, best first, each with its processor check: Highway's shared
// library, which would make the choice, measures its timer when it is loaded, which costs more
// than a whole small picture. The program is built for plain x86-64, which every such processor
// runs: below SSSE3 the static target of that baseline is chosen, Highway's 128-bit emulation,
// or one lane with GCC before 12.3, for which Highway leaves the emulation out.
Candidates findCandidates() {
    Candidates found{};
    Candidate* list = found.list;
    int& count = found.count;
#if HWY_ARCH_X86
    // Highway's AVX2 target also asks for F16C, which every processor with AVX2 has
    const bool avx2 = SPHERE_X86_HAS(AVX2, "avx2") && SPHERE_X86_HAS(FMA, "fma") &&
                      SPHERE_X86_HAS(BMI1, "bmi") && SPHERE_X86_HAS(BMI2, "bmi2");
    static_cast<void>(avx2);  // for 32-bit x86 Highway compiles neither AVX target
#if HWY_TARGETS & HWY_AVX3
    list[count++] = {
        avx2 && SPHERE_X86_HAS(AVX512F, "avx512f") && SPHERE_X86_HAS(AVX512VL, "avx512vl") &&
            SPHERE_X86_HAS(AVX512DQ, "avx512dq") && SPHERE_X86_HAS(AVX512BW, "avx512bw"),
        SPHERE_KERNELS(N_AVX3)};
#endif
#if HWY_TARGETS & HWY_AVX2
    list[count++] = {avx2, SPHERE_KERNELS(N_AVX2)};
#endif
#if HWY_TARGETS & HWY_SSE4
    list[count++] = {SPHERE_X86_HAS(SSE4_1, "sse4.1") && SPHERE_X86_HAS(SSE4_2, "sse4.2") &&
                         SPHERE_X86_HAS(PCLMULQDQ, "pclmul") && SPHERE_X86_HAS(AES, "aes"),
                     SPHERE_KERNELS(N_SSE4)};
#endif
#if HWY_TARGETS & HWY_SSSE3
    list[count++] = {static_cast<bool>(SPHERE_X86_HAS(SSSE3, "ssse3")), SPHERE_KERNELS(N_SSSE3)};
#endif
#endif
#if HWY_ARCH_WASM
    // the page's module: the spans in WebAssembly's own binary64 lanes
    list[count++] = {true, VectorKernels{&lensIndicesWasm, &shadeDiscSpanWasm, &pixelValuesWasm,
                                         &HWY_STATIC_DISPATCH(blendRun), "WASM SIMD128"}};
#else
    list[count++] = {
        true, VectorKernels{&HWY_STATIC_DISPATCH(lensIndices), &HWY_STATIC_DISPATCH(shadeDiscSpan),
                            &HWY_STATIC_DISPATCH(pixelValues), &HWY_STATIC_DISPATCH(blendRun),
                            HWY_STATIC_DISPATCH(targetName)()}};
#endif
    return found;
}

// The processor checks, made once in a process.
const Candidates& candidates() {
    static const Candidates found = findCandidates();
    return found;
}

// The best target this processor runs, or the one useVectorTarget chose.
const VectorKernels* chosen = nullptr;

}  // namespace

const VectorKernels& vectorKernels() {
    if (chosen == nullptr) {
        const Candidates& found = candidates();
        for (int i = 0; i < found.count && chosen == nullptr; ++i) {
            if (found.list[i].runs) chosen = &found.list[i].kernels;
        }
    }
    return *chosen;
}

bool useVectorTarget(const char* target) {
    const Candidates& found = candidates();
    for (int i = 0; i < found.count; ++i) {
        if (found.list[i].runs && std::strcmp(found.list[i].kernels.target, target) == 0) {
            chosen = &found.list[i].kernels;
            return true;
        }
    }
    return false;
}

}  // namespace sphere::fast
#endif  // HWY_ONCE
