// The span and lens index kernels in WebAssembly's 128-bit vectors, written with its own
// intrinsics: Highway's WebAssembly target has no binary64 lanes, and its portable target
// loops over each lane with a branch for every conversion. Lane for lane the same operations
// as vector_kernels.cpp's, in the same order, so the same values and the same undecided
// samples.
#include "core/fast/wasm_kernels.h"

#include <wasm_simd128.h>

namespace sphere::fast {

namespace {

constexpr std::int32_t lanes = 2;  // binary64 lanes

struct BlendLanes {
    explicit BlendLanes(const BlendConstants& k)
        : inverseDivisor(wasm_f64x2_splat(k.inverseDivisor)),
          mixBase(wasm_f64x2_splat(k.mixBase)),
          transmitGain(wasm_f64x2_splat(k.transmitGain)),
          mirrorOffset(wasm_f64x2_splat(k.mirrorOffset)),
          mirrorGain(wasm_f64x2_splat(k.mirrorGain)),
          margin(wasm_f64x2_splat(undecidedMargin)),
          dark(wasm_i32x4_splat(k.checkerDark)),
          light(wasm_i32x4_splat(k.checkerLight)) {}
    v128_t inverseDivisor, mixBase, transmitGain, mirrorOffset, mirrorGain, margin, dark, light;
};

// checker()'s coordinate in 32-bit lanes: the low 16 bits read as signed, divided by 4
// truncating toward zero, plus the axis's offset.
v128_t boardCoordinate(v128_t coordinate, std::int32_t offset) {
    const v128_t cut = wasm_i32x4_shr(wasm_i32x4_shl(coordinate, 16), 16);
    const v128_t towardZero = wasm_v128_and(wasm_i32x4_shr(cut, 31), wasm_i32x4_splat(3));
    return wasm_i32x4_add(wasm_i32x4_shr(wasm_i32x4_add(cut, towardZero), 2),
                          wasm_i32x4_splat(offset));
}

// The board's values at (u, v) and (−u, v), u and v in the low two 32-bit lanes.
void boardValues(const BlendLanes& k, v128_t u, v128_t v, v128_t& right, v128_t& left) {
    const v128_t a = boardCoordinate(wasm_i32x4_shuffle(u, wasm_i32x4_neg(u), 0, 1, 4, 5), 10);
    const v128_t b = boardCoordinate(wasm_i32x4_shuffle(v, v, 0, 1, 0, 1), 15);
    const v128_t lightBit = wasm_v128_and(wasm_v128_xor(a, b), wasm_i32x4_splat(0x40));
    const v128_t isDark = wasm_i32x4_eq(lightBit, wasm_i32x4_splat(0));
    const v128_t value = wasm_v128_bitselect(k.dark, k.light, isDark);
    right = wasm_f64x2_convert_low_i32x4(value);
    left = wasm_f64x2_convert_low_i32x4(wasm_i32x4_shuffle(value, value, 2, 3, 2, 3));
}

// The blend in binary64, not yet truncated, and where it is too close to a whole number to
// trust.
template <bool linearMix>
v128_t blend(const BlendLanes& k, v128_t rSquared, v128_t c1, v128_t c2, v128_t& undecided) {
    const v128_t ratio = wasm_f64x2_mul(rSquared, k.inverseDivisor);
    v128_t value;
    v128_t exact;
    if constexpr (linearMix) {
        const v128_t t = wasm_f64x2_add(ratio, k.mixBase);
        value = wasm_f64x2_add(wasm_f64x2_mul(wasm_f64x2_sub(c2, c1), t), c1);
        exact = wasm_f64x2_eq(c1, c2);
    } else {
        const v128_t w1 = wasm_f64x2_mul(wasm_f64x2_sub(wasm_f64x2_splat(1.0), ratio),
                                         k.transmitGain);
        const v128_t w2 = wasm_f64x2_mul(wasm_f64x2_sub(ratio, k.mirrorOffset), k.mirrorGain);
        value = wasm_f64x2_add(wasm_f64x2_mul(c1, w1), wasm_f64x2_mul(c2, w2));
        const v128_t zero = wasm_f64x2_splat(0.0);
        exact = wasm_v128_and(wasm_f64x2_eq(c1, zero), wasm_f64x2_eq(c2, zero));
    }
    // nearest rounds halves to even, as Highway's Round does
    const v128_t fromWhole = wasm_f64x2_abs(wasm_f64x2_sub(value, wasm_f64x2_nearest(value)));
    undecided = wasm_v128_andnot(wasm_f64x2_lt(fromWhole, k.margin), exact);
    return value;
}

void noteUndecided(v128_t undecided, std::int32_t firstX, std::int32_t sign, DiscSpan& span) {
    const auto bits = static_cast<std::uint32_t>(wasm_i64x2_bitmask(undecided));
    for (std::int32_t lane = 0; lane < lanes && firstX + lane <= span.xLast; ++lane) {
        if (((bits >> lane) & 1) != 0)
            span.undecided[span.undecidedCount++] = sign * (firstX + lane);
    }
}

// Two lanes of binary32 factors as binary64.
v128_t factors(const float* factor) {
    return wasm_f64x2_promote_low_f32x4(wasm_v128_load64_zero(factor));
}

// x holds x0 and x0 + 1.
template <bool linearMix, bool withMirror>
void shadeLanes(const BlendLanes& k, std::int32_t x0, v128_t x, v128_t y, v128_t ySquared,
                const float* refraction, const float* mirror, std::int32_t* centre,
                DiscSpan& span) {
    const v128_t rSquared = wasm_f64x2_add(wasm_f64x2_mul(x, x), ySquared);
    const v128_t f = factors(refraction + x0);
    v128_t c1Right, c1Left;
    boardValues(k, wasm_i32x4_trunc_sat_f64x2_zero(wasm_f64x2_mul(f, x)),
                wasm_i32x4_trunc_sat_f64x2_zero(wasm_f64x2_mul(f, y)), c1Right, c1Left);
    v128_t c2Right = wasm_f64x2_splat(0.0), c2Left = c2Right;
    if constexpr (withMirror) {
        const v128_t g = factors(mirror + x0);
        const v128_t noMirror = wasm_f64x2_eq(g, wasm_f64x2_splat(0.0));
        boardValues(k, wasm_i32x4_trunc_sat_f64x2_zero(wasm_f64x2_mul(g, x)),
                    wasm_i32x4_trunc_sat_f64x2_zero(wasm_f64x2_mul(g, y)), c2Right, c2Left);
        c2Right = wasm_v128_andnot(c2Right, noMirror);
        c2Left = wasm_v128_andnot(c2Left, noMirror);
    }
    v128_t undecidedRight, undecidedLeft;
    const v128_t right = blend<linearMix>(k, rSquared, c1Right, c2Right, undecidedRight);
    const v128_t left = blend<linearMix>(k, rSquared, c1Left, c2Left, undecidedLeft);
    // Truncated toward zero, and stored as whole vectors with two lanes of zeros beyond each
    // side's two, which the next step overwrites (or the padding takes): where only two lanes
    // are stored, the compiler makes the truncation scalar, with branches.
    const v128_t leftValues = wasm_i32x4_trunc_sat_f64x2_zero(wasm_i64x2_shuffle(left, left, 1, 0));
    wasm_v128_store(centre - x0 - (2 * lanes - 1),
                    wasm_i64x2_shuffle(leftValues, leftValues, 1, 0));  // −x0 − 1, −x0 on top
    wasm_v128_store(centre + x0, wasm_i32x4_trunc_sat_f64x2_zero(right));
    if (wasm_v128_any_true(wasm_v128_or(undecidedRight, undecidedLeft))) {
        noteUndecided(undecidedRight, x0, 1, span);
        noteUndecided(undecidedLeft, x0, -1, span);
    }
}

// Each blend rule's span a function of its own: a Profile uses one, and the engine optimizes
// the smaller function sooner.
template <bool linearMix>
[[gnu::noinline]] void shadeDiscSpanFor(DiscSpan& span) {
    const BlendLanes k(*span.blend);
    const v128_t y = wasm_f64x2_splat(span.y);
    const v128_t ySquared = wasm_f64x2_mul(y, y);
    const std::int32_t xLast = span.xLast;
    const std::int32_t firstMirrored = span.firstMirrored;
    // x0 and x0 + 1, stepped by an exact addition (whole numbers below 2^53) rather than made
    // from two scalars each time
    const v128_t step = wasm_f64x2_splat(lanes);
    v128_t x = wasm_f64x2_make(0.0, 1.0);
    std::int32_t x0 = 0;
    for (; x0 + lanes <= firstMirrored && x0 <= xLast; x0 += lanes) {
        shadeLanes<linearMix, false>(k, x0, x, y, ySquared, span.refraction, span.mirror,
                                     span.centre, span);
        x = wasm_f64x2_add(x, step);
    }
    for (; x0 <= xLast; x0 += lanes) {
        shadeLanes<linearMix, true>(k, x0, x, y, ySquared, span.refraction, span.mirror,
                                    span.centre, span);
        x = wasm_f64x2_add(x, step);
    }
}

}  // namespace

void shadeDiscSpanWasm(DiscSpan& span) {
    if (span.blend->linearMix) {
        shadeDiscSpanFor<true>(span);
    } else {
        shadeDiscSpanFor<false>(span);
    }
}

void lensIndicesWasm(std::int32_t radius, std::int16_t y, std::int32_t xLast,
                     std::int32_t* indices) {
    const v128_t ySquared = wasm_f32x4_splat(static_cast<float>(std::int32_t{y} * y));
    const v128_t lastIndex = wasm_i32x4_splat(radius - 1);
    // x0 … x0 + 3, stepped by an exact addition (whole numbers below 2^24) rather than made
    // from four scalars each time
    const v128_t step = wasm_f32x4_splat(4.0f);
    v128_t x = wasm_f32x4_make(0.0f, 1.0f, 2.0f, 3.0f);
    for (std::int32_t x0 = 0; x0 <= xLast; x0 += 4) {
        const v128_t root = wasm_f32x4_sqrt(wasm_f32x4_add(wasm_f32x4_mul(x, x), ySquared));
        wasm_v128_store(indices + x0, wasm_i32x4_min(wasm_i32x4_trunc_sat_f32x4(root), lastIndex));
        x = wasm_f32x4_add(x, step);
    }
}

}  // namespace sphere::fast
