// The vector kernels, compiled once for each vector target by Highway's foreach_target.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "core/fast/vector_kernels.cpp"
#include <hwy/foreach_target.h>  // must come before highway.h
#include <hwy/highway.h>

#include <bit>
#include <cstring>

#include "core/fast/vector_kernels.h"
#include "core/renderer.h"
#if HWY_ARCH_WASM
#include "core/fast/wasm_kernels.h"
#endif

HWY_BEFORE_NAMESPACE();
namespace sphere::fast::HWY_NAMESPACE {

namespace hn = hwy::HWY_NAMESPACE;
using D = hn::ScalableTag<double>;
using DI = hn::Rebind<std::int32_t, D>;
using DF = hn::Rebind<float, D>;
#if HWY_TARGET == HWY_SCALAR
// One lane (the fallback for processors without SSSE3 where the compiler is GCC before 12.3): the
// two sides one after the other.
using DI2 = DI;
#else
using DI2 = hn::Twice<DI>;  // the 32-bit lanes of both sides: x below, −x above
#endif
using V = hn::Vec<D>;
using VI = hn::Vec<DI>;
using VI2 = hn::Vec<DI2>;
using M = hn::Mask<D>;

// A Profile's blend constants in lanes, made once a span so that the loops keep them in
// registers.
struct BlendLanes {
    explicit BlendLanes(const BlendConstants& k)
        : inverseDivisor(hn::Set(D(), k.inverseDivisor)),
          mixBase(hn::Set(D(), k.mixBase)),
          transmitGain(hn::Set(D(), k.transmitGain)),
          mirrorOffset(hn::Set(D(), k.mirrorOffset)),
          mirrorGain(hn::Set(D(), k.mirrorGain)),
          margin(hn::Set(D(), undecidedMargin)),
          dark(hn::Set(DI2(), k.checkerDark)),
          light(hn::Set(DI2(), k.checkerLight)) {}
    V inverseDivisor, mixBase, transmitGain, mirrorOffset, mirrorGain, margin;
    VI2 dark, light;
};

// checker() on lanes: a texture coordinate counts by its low 16 bits read as signed, and is
// divided by boardScale truncating toward zero, as the 16-bit arithmetic of the board does (a
// shift, with boardScale − 1 added first where it is negative); then its axis's offset is added.
constexpr int boardScaleShift = std::countr_zero(static_cast<unsigned>(boardScale));
static_assert(boardScale == 1 << boardScaleShift, "the division is a shift");

template <class DU>
HWY_INLINE hn::Vec<DU> boardCoordinate(DU du, hn::Vec<DU> coordinate, std::int32_t offset) {
    const auto cut = hn::ShiftRight<16>(hn::ShiftLeft<16>(coordinate));
    const auto towardZero = hn::And(hn::ShiftRight<31>(cut), hn::Set(du, boardScale - 1));
    return hn::Add(hn::ShiftRight<boardScaleShift>(hn::Add(cut, towardZero)), hn::Set(du, offset));
}

// The board's values at texture coordinates (u, v) (right) and (−u, v) (left): the two sides
// share one vector of 32-bit lanes, but for the one-lane fallback.
#if HWY_TARGET == HWY_SCALAR
HWY_INLINE V boardValue(D d, const BlendLanes& k, VI a, VI b) {
    const DI di;
    const VI lightBit = hn::And(hn::Xor(a, b), hn::Set(di, boardLightBit));
    return hn::PromoteTo(d, hn::IfThenElse(hn::Eq(lightBit, hn::Zero(di)), k.dark, k.light));
}

HWY_INLINE void boardValues(D d, const BlendLanes& k, VI u, VI v, V& right, V& left) {
    const DI di;
    const VI b = boardCoordinate(di, v, boardOffsetV);
    right = boardValue(d, k, boardCoordinate(di, u, boardOffsetU), b);
    left = boardValue(d, k, boardCoordinate(di, hn::Neg(u), boardOffsetU), b);
}
#else
HWY_INLINE void boardValues(D d, const BlendLanes& k, VI u, VI v, V& right, V& left) {
    const DI di;
    const DI2 di2;
    const VI2 a = boardCoordinate(di2, hn::Combine(di2, hn::Neg(u), u), boardOffsetU);
    const VI b = boardCoordinate(di, v, boardOffsetV);
    const VI2 lightBit = hn::And(hn::Xor(a, hn::Combine(di2, b, b)), hn::Set(di2, boardLightBit));
    const VI2 value = hn::IfThenElse(hn::Eq(lightBit, hn::Zero(di2)), k.dark, k.light);
    right = hn::PromoteTo(d, hn::LowerHalf(di, value));
    left = hn::PromoteTo(d, hn::UpperHalf(di, value));
}
#endif

// The blend of one lane set in binary64, truncated, and where it is too close to a whole
// number to trust. Where the blend has no term but a board value (c1 = c2 for LinearMix, both
// zero for WeightedSum) it is exact and always decided.
template <bool linearMix>
HWY_INLINE VI blend(D d, const BlendLanes& k, V rSquared, V c1, V c2, M& undecided) {
    const V ratio = hn::Mul(rSquared, k.inverseDivisor);
    V value;
    M exact;
    if constexpr (linearMix) {
        const V t = hn::Add(ratio, k.mixBase);
        value = hn::Add(hn::Mul(hn::Sub(c2, c1), t), c1);
        exact = hn::Eq(c1, c2);
    } else {
        const V w1 = hn::Mul(hn::Sub(hn::Set(d, 1.0), ratio), k.transmitGain);
        const V w2 = hn::Mul(hn::Sub(ratio, k.mirrorOffset), k.mirrorGain);
        value = hn::Add(hn::Mul(c1, w1), hn::Mul(c2, w2));
        exact = hn::And(hn::Eq(c1, hn::Zero(d)), hn::Eq(c2, hn::Zero(d)));
    }
    const V fromWhole = hn::Abs(hn::Sub(value, hn::Round(value)));
    undecided = hn::AndNot(exact, hn::Lt(fromWhole, k.margin));
    return hn::DemoteTo(DI(), value);  // truncates toward zero
}

HWY_NOINLINE void noteUndecided(D d, M undecided, std::int32_t firstX, std::int32_t sign,
                                DiscSpan& span) {
    std::uint8_t bits[(maxLanes + 7) / 8] = {};
    hn::StoreMaskBits(d, undecided, bits);
    const auto lanes = static_cast<std::int32_t>(hn::Lanes(d));
    for (std::int32_t lane = 0; lane < lanes && firstX + lane <= span.xLast; ++lane) {
        if (((bits[lane / 8] >> (lane % 8)) & 1) != 0) {
            span.undecided[span.undecidedCount++] = sign * (firstX + lane);
        }
    }
}

// Samples x and −x share their squared distance, lens factors and scaled coordinates but for
// the sign of u: the truncation of an exact product is odd. Where no lane sees a mirror image
// (withMirror false), c2 is 0 without looking.
template <bool linearMix, bool withMirror>
HWY_INLINE void shadeLanes(D d, const BlendLanes& k, std::int32_t x0, V y, V ySquared,
                           const float* HWY_RESTRICT refraction, const float* HWY_RESTRICT mirror,
                           std::int32_t* HWY_RESTRICT centre, DiscSpan& span) {
    const DI di;
    const DF df;
    const auto lanes = static_cast<std::int32_t>(hn::Lanes(d));
    const V x = hn::Iota(d, x0);
    const V rSquared = hn::Add(hn::Mul(x, x), ySquared);  // exact: below 2^22
    const V f = hn::PromoteTo(d, hn::LoadU(df, refraction + x0));
    // each product of a binary32 factor and a 16-bit coordinate is exact in binary64
    V c1Right, c1Left;
    boardValues(d, k, hn::DemoteTo(di, hn::Mul(f, x)), hn::DemoteTo(di, hn::Mul(f, y)), c1Right,
                c1Left);
    V c2Right = hn::Zero(d), c2Left = hn::Zero(d);
    if constexpr (withMirror) {
        const V g = hn::PromoteTo(d, hn::LoadU(df, mirror + x0));
        const M noMirror = hn::Eq(g, hn::Zero(d));
        boardValues(d, k, hn::DemoteTo(di, hn::Mul(g, x)), hn::DemoteTo(di, hn::Mul(g, y)), c2Right,
                    c2Left);
        c2Right = hn::IfThenZeroElse(noMirror, c2Right);
        c2Left = hn::IfThenZeroElse(noMirror, c2Left);
    }
    M undecidedRight, undecidedLeft;
    const VI right = blend<linearMix>(d, k, rSquared, c1Right, c2Right, undecidedRight);
    const VI left = blend<linearMix>(d, k, rSquared, c1Left, c2Left, undecidedLeft);
    hn::StoreU(hn::Reverse(di, left), di, centre - x0 - (lanes - 1));
    hn::StoreU(right, di, centre + x0);
    if (!hn::AllFalse(d, hn::Or(undecidedRight, undecidedLeft))) {
        noteUndecided(d, undecidedRight, x0, 1, span);
        noteUndecided(d, undecidedLeft, x0, -1, span);
    }
}

template <bool linearMix>
void shadeDiscSpanFor(DiscSpan& span) {
    const D d;
    const BlendLanes k(*span.blend);
    const auto lanes = static_cast<std::int32_t>(hn::Lanes(d));
    const V y = hn::Set(d, span.y);
    const V ySquared = hn::Mul(y, y);
    const std::int32_t xLast = span.xLast;
    const std::int32_t firstMirrored = span.firstMirrored;
    const float* const refraction = span.refraction;
    const float* const mirror = span.mirror;
    std::int32_t* const centre = span.centre;
    std::int32_t x0 = 0;
    for (; x0 + lanes <= firstMirrored && x0 <= xLast; x0 += lanes) {
        shadeLanes<linearMix, false>(d, k, x0, y, ySquared, refraction, mirror, centre, span);
    }
    for (; x0 <= xLast; x0 += lanes) {
        shadeLanes<linearMix, true>(d, k, x0, y, ySquared, refraction, mirror, centre, span);
    }
}

void shadeDiscSpan(DiscSpan& span) {
    if (span.blend->linearMix) {
        shadeDiscSpanFor<true>(span);
    } else {
        shadeDiscSpanFor<false>(span);
    }
}

// The lens indices of x = 0 … xLast: the whole part of √(x² + y²), in binary32 lanes, twice as
// many as binary64 ones. x² + y² is below 2^22, so exact; its correctly rounded binary32 root
// truncates to the integer square root: below (k + 1)² the root lies at least 1/(2k + 2) under
// k + 1, far more than half a binary32 step there (k < 2048). The lanes beyond xLast may lie
// off the disc: they get at most radius − 1.
void lensIndices(std::int32_t radius, std::int16_t y, std::int32_t xLast, std::int32_t* indices) {
    const hn::ScalableTag<float> df;
    const hn::RebindToSigned<decltype(df)> di;
    const auto lanes = static_cast<std::int32_t>(hn::Lanes(df));
    const auto ySquared = hn::Set(df, static_cast<float>(std::int32_t{y} * y));
    const auto lastIndex = hn::Set(di, radius - 1);
    for (std::int32_t x0 = 0; x0 <= xLast; x0 += lanes) {
        const auto x = hn::Iota(df, static_cast<float>(x0));
        const auto root = hn::Sqrt(hn::Add(hn::Mul(x, x), ySquared));
        hn::StoreU(hn::Min(hn::ConvertTo(di, root), lastIndex), di, indices + x0);
    }
}

template <bool linearMix>
void blendRunFor(BlendJob& job) {
    const D d;
    const DI di;
    const auto lanes = static_cast<std::int32_t>(hn::Lanes(d));
    const BlendLanes k(*job.blend);
    const V c1 = hn::Set(d, job.c1);
    const V c2 = hn::Set(d, job.c2);
    std::int32_t values[maxLanes];
    std::uint8_t bits[(maxLanes + 7) / 8];
    for (std::int32_t first = 0; first < job.count; first += lanes) {
        M undecided;
        const V rSquared = hn::Iota(d, job.firstRSquared + first);
        hn::StoreU(blend<linearMix>(d, k, rSquared, c1, c2, undecided), di, values);
        hn::StoreMaskBits(d, undecided, bits);
        for (std::int32_t lane = 0; lane < lanes && first + lane < job.count; ++lane) {
            job.values[first + lane] = values[lane];
            job.undecided[first + lane] = ((bits[lane / 8] >> (lane % 8)) & 1) != 0;
        }
    }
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
namespace sphere::fast {

namespace {

#define SPHERE_KERNELS(target)                                                                \
    VectorKernels {                                                                           \
        &target::lensIndices, &target::shadeDiscSpan, &target::blendRun, target::targetName() \
    }

// A target compiled here and whether this processor runs it.
struct Candidate {
    bool runs;
    VectorKernels kernels;
};

// The targets compiled here, best first, each with the compiler's own processor check:
// Highway's shared library, which would make the choice, measures its timer when it is loaded,
// which costs more than a whole small picture. The program is built for plain x86-64, which
// every such processor runs: below SSSE3 the static target of that baseline is chosen,
// Highway's 128-bit emulation, or one lane with GCC before 12.3, for which Highway leaves the
// emulation out.
constexpr int maxCandidates = 5;
int candidates(Candidate* list) {
    int count = 0;
#if HWY_ARCH_X86
    __builtin_cpu_init();
    // Highway's AVX2 target also asks for F16C, which every processor with AVX2 has
    const bool avx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma") &&
                      __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2");
#if HWY_TARGETS & HWY_AVX3
    list[count++] = {avx2 && __builtin_cpu_supports("avx512f") &&
                         __builtin_cpu_supports("avx512vl") &&
                         __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512bw"),
                     SPHERE_KERNELS(N_AVX3)};
#endif
#if HWY_TARGETS & HWY_AVX2
    list[count++] = {avx2, SPHERE_KERNELS(N_AVX2)};
#endif
#if HWY_TARGETS & HWY_SSE4
    list[count++] = {__builtin_cpu_supports("sse4.1") && __builtin_cpu_supports("sse4.2") &&
                         __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("aes"),
                     SPHERE_KERNELS(N_SSE4)};
#endif
#if HWY_TARGETS & HWY_SSSE3
    list[count++] = {__builtin_cpu_supports("ssse3") != 0, SPHERE_KERNELS(N_SSSE3)};
#endif
#endif
#if HWY_ARCH_WASM
    // the page's module: the spans in WebAssembly's own binary64 lanes
    list[count++] = {true, VectorKernels{&lensIndicesWasm, &shadeDiscSpanWasm,
                                         &HWY_STATIC_DISPATCH(blendRun), "WASM SIMD128"}};
#else
    list[count++] = {true, VectorKernels{&HWY_STATIC_DISPATCH(lensIndices),
                                         &HWY_STATIC_DISPATCH(shadeDiscSpan),
                                         &HWY_STATIC_DISPATCH(blendRun),
                                         HWY_STATIC_DISPATCH(targetName)()}};
#endif
    return count;
}

// The best target this processor runs.
const VectorKernels* chosen = nullptr;

void chooseOnce() {
    if (chosen != nullptr) return;
    static Candidate list[maxCandidates];
    const int count = candidates(list);
    for (int i = 0; i < count && chosen == nullptr; ++i) {
        if (list[i].runs) chosen = &list[i].kernels;
    }
}

}  // namespace

const VectorKernels& vectorKernels() {
    chooseOnce();
    return *chosen;
}

bool useVectorTarget(const char* target) {
    static Candidate list[maxCandidates];
    const int count = candidates(list);
    for (int i = 0; i < count; ++i) {
        if (list[i].runs && std::strcmp(list[i].kernels.target, target) == 0) {
            chosen = &list[i].kernels;
            return true;
        }
    }
    return false;
}

}  // namespace sphere::fast
#endif  // HWY_ONCE
