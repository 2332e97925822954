// The span, lens index and pixel value kernels in WebAssembly's 128-bit vectors, written with
// its own intrinsics: Highway's WebAssembly target has no binary64 lanes (the exact products
// need them), and its portable target loops over each lane with a branch for every
// conversion. Lane for lane the same arithmetic as vector_kernels.cpp's, so the same values
// and the same undecided samples.
#include "core/fast/wasm_kernels.h"

#include <wasm_simd128.h>

#include <algorithm>
#include <bit>
#include <type_traits>

#include "core/renderer.h"

namespace sphere::fast {

namespace {

constexpr std::int32_t lanes = 4;  // 32-bit lanes; half as many binary64 ones

struct BlendLanes {
    explicit BlendLanes(const BlendConstants& k)
        : w1Base(wasm_i32x4_splat(k.w1Base)),
          w1Slope(wasm_i32x4_splat(k.w1Slope)),
          w2Slope(wasm_i32x4_splat(k.w2Slope)),
          w2Base(wasm_i32x4_splat(k.w2Base)),
          divisor(wasm_i32x4_splat(k.divisor)),
          inverseDivisor(wasm_f32x4_splat(k.inverseDivisor)),
          dark(wasm_i32x4_splat(k.checkerDark)),
          light(wasm_i32x4_splat(k.checkerLight)),
          lightLessDark(wasm_i32x4_splat(k.checkerLight - k.checkerDark)) {}
    v128_t w1Base, w1Slope, w2Slope, w2Base, divisor, inverseDivisor, dark, light, lightLessDark;
};

// A whole number 0 ≤ w < 2^23 in binary32 as an integer: the bits of w + 2^23 are those of 2^23
// but for the low ones, which hold w; a number that is not whole is rounded to the nearest by
// the addition. The engines give the saturating conversion a sequence of several instructions
// on x86, this two.
v128_t smallWholeToInt(v128_t whole) {
    return wasm_i32x4_sub(wasm_f32x4_add(whole, wasm_f32x4_splat(0x1p23f)),
                          wasm_i32x4_splat(0x4B000000));
}

// The integer square root of r² below 2^22: the whole part of its correctly rounded binary32
// root (see vector_kernels.cpp).
v128_t integerRootOf(v128_t rSquared) {
    const v128_t root = wasm_f32x4_sqrt(wasm_f32x4_convert_i32x4(rSquared));
    return smallWholeToInt(wasm_f32x4_floor(root));
}

// The lens index of r² below 2^22: its integer root, at most lastIndex.
v128_t lensIndexOf(v128_t rSquared, v128_t lastIndex) {
    return wasm_i32x4_min(integerRootOf(rSquared), lastIndex);
}

// table[index] for each lane; the indices lie within 4 of the first lane's.
v128_t lookUp(const float* table, v128_t index) {
    const std::int32_t first = wasm_i32x4_extract_lane(index, 0);
    const v128_t window = wasm_v128_load(table + first);
    // lane j takes the bytes 4·d … 4·d + 3 of the window, d its index less the first
    const v128_t bytes = wasm_i32x4_add(
        wasm_i32x4_mul(wasm_i32x4_sub(index, wasm_i32x4_splat(first)),
                       wasm_i32x4_splat(0x04040404)),
        wasm_i32x4_splat(0x03020100));
    return wasm_i8x16_swizzle(window, bytes);
}

// A whole binary64 number w, |w| < 2^31, with 1.5 · 2^52 added: exact, and the low 32 bits of
// the sum are w's two's complement (rather than the saturating conversion, several
// instructions on x86).
constexpr double wholeOffset64 = 0x1.8p52;

// The truncated products of four factors and the coordinates (low: lanes 0 and 1, high: 2 and
// 3), each exact in binary64.
v128_t truncatedProducts(v128_t factor, v128_t low, v128_t high) {
    const v128_t offset = wasm_f64x2_splat(wholeOffset64);
    const v128_t factorLow = wasm_f64x2_promote_low_f32x4(factor);
    const v128_t factorHigh = wasm_f64x2_promote_low_f32x4(
        wasm_i32x4_shuffle(factor, factor, 2, 3, 2, 3));
    const v128_t productLow = wasm_f64x2_add(wasm_f64x2_trunc(wasm_f64x2_mul(factorLow, low)),
                                             offset);
    const v128_t productHigh = wasm_f64x2_add(wasm_f64x2_trunc(wasm_f64x2_mul(factorHigh, high)),
                                              offset);
    return wasm_i32x4_shuffle(productLow, productHigh, 0, 2, 4, 6);
}

// A texture coordinate cut to 16 bits and divided by 4 toward zero, but for a multiple of 2^14:
// cut − coordinate is a multiple of 2^16, so the division of the whole coordinate with the cut
// value's correction toward zero (its sign is bit 15) has the same low 14 bits, and only
// boardLightBit of the sums with the offsets is looked at.
v128_t quarterLowBits(v128_t coordinate) {
    const v128_t towardZero = wasm_v128_and(wasm_i32x4_shr(wasm_i32x4_shl(coordinate, 16), 31),
                                            wasm_i32x4_splat(boardScale - 1));
    return wasm_i32x4_shr(wasm_i32x4_add(coordinate, towardZero), 2);
}
static_assert(boardScale == 4 && boardLightBit < 1 << 14);

// All ones in the lanes where boardLightBit is set: the bit moved to the sign and spread (a
// comparison with zero is three instructions on x86).
constexpr int lightBitShift = 31 - std::countr_zero(static_cast<unsigned>(boardLightBit));
static_assert(boardLightBit == 1u << (31 - lightBitShift));

v128_t lightMask(v128_t value) { return wasm_i32x4_shr(wasm_i32x4_shl(value, lightBitShift), 31); }

// Where the board is light at (u, v) and (−u, v), from the quarters of u and v.
void lightSquares(v128_t qu, v128_t qv, v128_t& right, v128_t& left) {
    const v128_t b = wasm_i32x4_add(qv, wasm_i32x4_splat(boardOffsetV));
    const v128_t offset = wasm_i32x4_splat(boardOffsetU);
    right = lightMask(wasm_v128_xor(wasm_i32x4_add(qu, offset), b));
    left = lightMask(wasm_v128_xor(wasm_i32x4_sub(offset, qu), b));
}

// The board's value where light is all ones or all zeros.
v128_t boardValue(const BlendLanes& k, v128_t light) {
    return wasm_i32x4_add(k.dark, wasm_v128_and(light, k.lightLessDark));
}

template <bool linearMix, bool nonNegative>
v128_t blend(const BlendLanes& k, v128_t w1, v128_t w2, v128_t c1, v128_t c2, v128_t& undecided) {
    const v128_t zero = wasm_i32x4_splat(0);
    const v128_t n = wasm_i32x4_add(wasm_i32x4_mul(c1, w1), wasm_i32x4_mul(c2, w2));
    const v128_t magnitude = nonNegative ? n : wasm_i32x4_abs(n);
    // the quotient lies below 2^23
    const v128_t nearest = smallWholeToInt(
        wasm_f32x4_mul(wasm_f32x4_convert_i32x4(magnitude), k.inverseDivisor));
    const v128_t remainder = wasm_i32x4_sub(magnitude, wasm_i32x4_mul(nearest, k.divisor));
    const v128_t whole = wasm_i32x4_add(nearest, wasm_i32x4_shr(remainder, 31));
    const v128_t exact = linearMix ? wasm_i32x4_eq(c1, c2)
                                   : wasm_i32x4_eq(wasm_v128_or(c1, c2), zero);
    undecided = wasm_v128_andnot(wasm_i32x4_eq(remainder, zero), exact);
    if constexpr (nonNegative) return whole;
    const v128_t sign = wasm_i32x4_shr(n, 31);
    return wasm_i32x4_sub(wasm_v128_xor(whole, sign), sign);
}

v128_t reversed(v128_t v) { return wasm_i32x4_shuffle(v, v, 3, 2, 1, 0); }

void noteUndecided(v128_t undecided, std::int32_t x0, std::int32_t sign, DiscSpan& span) {
    const auto bits = static_cast<std::uint32_t>(wasm_i32x4_bitmask(undecided));
    for (std::int32_t lane = 0; lane < lanes; ++lane) {
        if (((bits >> lane) & 1) != 0) span.undecided[span.undecidedCount++] = sign * (x0 + lane);
    }
}

// x holds x0 … x0 + 3, r² and the lens factors theirs. Only the span's first and last vectors
// (edge) reach beyond its samples.
template <bool linearMix, bool nonNegative, bool withMirror, bool edge>
void shadeLanes(const BlendLanes& k, std::int32_t x0, v128_t x, v128_t rSquared, v128_t f, v128_t g,
                v128_t y, v128_t xEnd, DiscSpan& span) {
    const v128_t zero = wasm_i32x4_splat(0);
    // x as binary64, made here rather than stepped beside x: two vectors fewer held in the loop
    const v128_t low = wasm_f64x2_convert_low_i32x4(x);
    const v128_t high = wasm_f64x2_convert_low_i32x4(wasm_i32x4_shuffle(x, x, 2, 3, 2, 3));
    v128_t lightRight, lightLeft;
    lightSquares(truncatedProducts(f, low, high), truncatedProducts(f, y, y), lightRight,
                 lightLeft);
    // LinearMix's slopes are 1
    const v128_t w1 = wasm_i32x4_sub(k.w1Base,
                                     linearMix ? rSquared : wasm_i32x4_mul(k.w1Slope, rSquared));
    v128_t undecidedRight, undecidedLeft, right, left;
    if constexpr (withMirror) {
        const v128_t w2 = wasm_i32x4_add(linearMix ? rSquared : wasm_i32x4_mul(k.w2Slope, rSquared),
                                         k.w2Base);
        const v128_t seen = wasm_f32x4_ne(g, wasm_f32x4_splat(0.0f));
        v128_t light2Right, light2Left;
        lightSquares(quarterLowBits(truncatedProducts(g, low, high)),
                     quarterLowBits(truncatedProducts(g, y, y)), light2Right, light2Left);
        right = blend<linearMix, nonNegative>(k, w1, w2, boardValue(k, lightRight),
                                              wasm_v128_and(seen, boardValue(k, light2Right)),
                                              undecidedRight);
        left = blend<linearMix, nonNegative>(k, w1, w2, boardValue(k, lightLeft),
                                             wasm_v128_and(seen, boardValue(k, light2Left)),
                                             undecidedLeft);
    } else {
        // c2 is 0: the blend of each board value once for both sides
        v128_t undecidedDark, undecidedLight;
        const v128_t dark = blend<linearMix, nonNegative>(k, w1, zero, k.dark, zero, undecidedDark);
        const v128_t light = blend<linearMix, nonNegative>(k, w1, zero, k.light, zero,
                                                           undecidedLight);
        right = wasm_v128_bitselect(light, dark, lightRight);
        left = wasm_v128_bitselect(light, dark, lightLeft);
        undecidedRight = wasm_v128_bitselect(undecidedLight, undecidedDark, lightRight);
        undecidedLeft = wasm_v128_bitselect(undecidedLight, undecidedDark, lightLeft);
    }
    // each sample in place of its board value in the column sums (see vector_kernels.cpp); the
    // left lanes are reversed into memory's order
    std::int32_t* const sums = span.columnSums;
    const std::int32_t* const board = span.board;
    const std::int32_t leftFirst = -x0 - (lanes - 1);
    v128_t addRight = wasm_i32x4_sub(right, wasm_v128_load(board + x0));
    v128_t addLeft = wasm_i32x4_sub(reversed(left), wasm_v128_load(board + leftFirst));
    if constexpr (edge) {
        const v128_t onRight = wasm_i32x4_lt(x, xEnd);
        const v128_t onLeft = wasm_v128_and(onRight, wasm_i32x4_gt(x, zero));
        undecidedRight = wasm_v128_and(undecidedRight, onRight);
        undecidedLeft = wasm_v128_and(undecidedLeft, onLeft);
        addRight = wasm_v128_and(addRight, onRight);
        addLeft = wasm_v128_and(addLeft, reversed(onLeft));
    }
    if (wasm_v128_any_true(wasm_v128_or(undecidedRight, undecidedLeft))) {
        addRight = wasm_v128_andnot(addRight, undecidedRight);
        addLeft = wasm_v128_andnot(addLeft, reversed(undecidedLeft));
        noteUndecided(undecidedRight, x0, 1, span);
        noteUndecided(undecidedLeft, x0, -1, span);
    }
    wasm_v128_store(sums + x0, wasm_i32x4_add(wasm_v128_load(sums + x0), addRight));
    wasm_v128_store(sums + leftFirst, wasm_i32x4_add(wasm_v128_load(sums + leftFirst), addLeft));
}

// Each blend rule's span a function of its own: a Profile uses one, and the engine optimizes
// the smaller function sooner.
template <bool linearMix, bool nonNegative>
[[gnu::noinline]] void shadeDiscSpanFor(DiscSpan& span) {
    const BlendLanes k(*span.blend);
    const v128_t ySquared = wasm_i32x4_splat(std::int32_t{span.y} * span.y);
    const v128_t y = wasm_f64x2_splat(span.y);
    const v128_t xEnd = wasm_i32x4_splat(span.xLast + 1);
    const std::int32_t xLast = span.xLast;
    const std::int32_t firstMirrored = span.firstMirrored;
    // x0 … x0 + 3, stepped by exact additions rather than made from scalars each time
    const v128_t step = wasm_i32x4_splat(lanes);
    v128_t x = wasm_i32x4_make(0, 1, 2, 3);
    // The lens indices, with no clamp to the last one: only lanes beyond the disc, which are
    // left out, go past it, and the tables are readable a vector's width beyond.
    v128_t rSquared = wasm_i32x4_add(wasm_i32x4_mul(x, x), ySquared);
    v128_t f = lookUp(span.refraction, integerRootOf(rSquared));
    v128_t g = wasm_f32x4_splat(0.0f);  // looked up where a mirror image may be seen
    v128_t nextX = wasm_i32x4_add(x, step);
    v128_t nextRSquared = wasm_i32x4_add(wasm_i32x4_mul(nextX, nextX), ySquared);
    v128_t nextIndex = integerRootOf(nextRSquared);
    std::int32_t x0 = 0;
    // the vectors of x0 … x0 + 3 for x0 below end, with a mirror image or without; the lens
    // indices are begun two vectors ahead and the factors one, so that their chain of
    // latencies overlaps the work of the vectors before
    const auto run = [&](auto withMirror, std::int32_t end) {
        constexpr bool mirrored = decltype(withMirror)::value;
        for (; x0 < end; x0 += lanes) {
            const v128_t afterX = wasm_i32x4_add(nextX, step);
            const v128_t afterRSquared = wasm_i32x4_add(wasm_i32x4_mul(afterX, afterX), ySquared);
            const v128_t afterIndex = integerRootOf(afterRSquared);
            const v128_t nextF = lookUp(span.refraction, nextIndex);
            const v128_t nextG = mirrored ? lookUp(span.mirror, nextIndex) : g;
            if (x0 == 0 || x0 + lanes > xLast) {
                shadeLanes<linearMix, nonNegative, mirrored, true>(k, x0, x, rSquared, f, g, y,
                                                                   xEnd, span);
            } else {
                shadeLanes<linearMix, nonNegative, mirrored, false>(k, x0, x, rSquared, f, g, y,
                                                                    xEnd, span);
            }
            x = nextX;
            rSquared = nextRSquared;
            nextX = afterX;
            nextRSquared = afterRSquared;
            nextIndex = afterIndex;
            f = nextF;
            g = nextG;
        }
    };
    // the vectors wholly below firstMirrored see no mirror image
    run(std::false_type{}, std::min(firstMirrored - lanes + 1, xLast + 1));
    g = lookUp(span.mirror, integerRootOf(rSquared));
    run(std::true_type{}, xLast + 1);
}

}  // namespace

void shadeDiscSpanWasm(DiscSpan& span) {
    withSpanKind(span, [&span](auto linearMix, auto nonNegative) {
        shadeDiscSpanFor<decltype(linearMix)::value, decltype(nonNegative)::value>(span);
    });
}

void lensIndicesWasm(std::int32_t radius, std::int16_t y, std::int32_t xLast,
                     std::int32_t* indices) {
    const v128_t ySquared = wasm_i32x4_splat(std::int32_t{y} * y);
    const v128_t lastIndex = wasm_i32x4_splat(radius - 1);
    v128_t x = wasm_i32x4_make(0, 1, 2, 3);
    for (std::int32_t x0 = 0; x0 <= xLast; x0 += lanes) {
        wasm_v128_store(indices + x0,
                        lensIndexOf(wasm_i32x4_add(wasm_i32x4_mul(x, x), ySquared), lastIndex));
        x = wasm_i32x4_add(x, wasm_i32x4_splat(lanes));
    }
}

void pixelValuesWasm(const std::int32_t* sums, std::int32_t count, std::int16_t* values) {
    std::int32_t c = 0;
    for (; c + lanes <= count; c += lanes) {
        const std::int32_t* const s = sums + 4 * c;
        const v128_t a = wasm_v128_load(s);
        const v128_t b = wasm_v128_load(s + 4);
        const v128_t e = wasm_v128_load(s + 8);
        const v128_t f = wasm_v128_load(s + 12);
        const v128_t pairsLow = wasm_i32x4_add(wasm_i32x4_shuffle(a, b, 0, 2, 4, 6),
                                               wasm_i32x4_shuffle(a, b, 1, 3, 5, 7));
        const v128_t pairsHigh = wasm_i32x4_add(wasm_i32x4_shuffle(e, f, 0, 2, 4, 6),
                                                wasm_i32x4_shuffle(e, f, 1, 3, 5, 7));
        const v128_t sum = wasm_i32x4_add(wasm_i32x4_shuffle(pairsLow, pairsHigh, 0, 2, 4, 6),
                                          wasm_i32x4_shuffle(pairsLow, pairsHigh, 1, 3, 5, 7));
        const v128_t wrapped = wasm_i32x4_shr(wasm_i32x4_shl(sum, 16), 16);
        const v128_t towardZero = wasm_v128_and(wasm_i32x4_shr(wrapped, 31), wasm_i32x4_splat(15));
        const v128_t value = wasm_i32x4_shr(wasm_i32x4_add(wrapped, towardZero), 4);
        wasm_v128_store64_lane(values + c, wasm_i16x8_narrow_i32x4(value, value), 0);
    }
    for (; c < count; ++c) {
        const std::int32_t* const s = sums + 4 * c;
        const auto pixelSum = static_cast<std::int16_t>(s[0] + s[1] + s[2] + s[3]);
        values[c] = static_cast<std::int16_t>(pixelSum / (samplesPerSide * samplesPerSide));
    }
}

}  // namespace sphere::fast
