#pragma once
// The renderer over a chosen arithmetic with a 64-bit significand: Extended in the program,
// the x87 and SoftExtended side by side in the tests and the benchmark.
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "core/extended_precision.h"
#include "core/lens_tables.h"
#include "core/profile.h"
#include "core/renderer.h"
#include "platform/console.h"
#include "platform/video.h"

namespace sphere {

// The named binary64 weights a sample on the disc is mixed by: t for LinearMix, w1 and w2 for
// WeightedSum (the others stay 0).
struct BlendWeights {
    double t = 0.0;
    double w1 = 0.0;
    double w2 = 0.0;
};

// The value of a sample on the disc from its refracted value c1 and mirrored value c2; the
// weights of its squared distance also go to `weights`.
template <class Arithmetic>
std::int16_t blendWith(const Profile& profile, std::int32_t rSquared, double c1, double c2,
                       BlendWeights& weights) {
    const auto truncated = [](Arithmetic value) {
        return static_cast<std::int16_t>(truncatedToInt32(value));
    };
    const Arithmetic ratio = Arithmetic{static_cast<double>(rSquared)} / profile.mixDivisor;
    if (profile.blendRule == BlendRule::LinearMix) {
        const double t = static_cast<double>(ratio + profile.mixBase);
        weights.t = t;
        return truncated((Arithmetic{c2} - c1) * t + c1);
    }
    const double w1 = static_cast<double>((1 - ratio) * profile.transmitGain);
    const double w2 = static_cast<double>((ratio - profile.mirrorOffset) * profile.mirrorGain);
    weights.w1 = w1;
    weights.w2 = w2;
    return truncated(Arithmetic{c1} * w1 + Arithmetic{c2} * w2);
}

// A scaled texture coordinate: truncated toward zero to 32 bits, of which only the low 16
// count. The product of a binary32 factor and a 16-bit coordinate is exact in binary64.
inline std::int16_t scaledCoordinate(float factor, std::int16_t coordinate) {
    const double product = static_cast<double>(factor) * coordinate;
    return static_cast<std::int16_t>(static_cast<std::int32_t>(product));
}

template <class Arithmetic>
std::int16_t shadeSampleWith(const Profile& profile, const LensTables& tables, std::int16_t x,
                             std::int16_t y) {
    const std::int32_t rSquared = std::int32_t{x} * x + std::int32_t{y} * y;
    if (rSquared >= profile.radiusSquared) return checker(profile, x, y);

    // whole part of √r²: exact for these magnitudes, since sqrt is correctly rounded
    const auto lensIndex = static_cast<std::int16_t>(std::sqrt(static_cast<double>(rSquared)));

    const float refraction = tables.refracTable[static_cast<std::size_t>(lensIndex)];
    const double c1 = checker(profile, scaledCoordinate(refraction, x),
                              scaledCoordinate(refraction, y));

    const float mirror = tables.mirrorTable[static_cast<std::size_t>(lensIndex)];
    const double c2 = mirror == 0.0f ? 0.0
                                     : checker(profile, scaledCoordinate(mirror, x),
                                               scaledCoordinate(mirror, y));
    BlendWeights unused;
    return blendWith<Arithmetic>(profile, rSquared, c1, c2, unused);
}

// Internal linkage, so that the one call in each program part is inlined.
template <class Arithmetic>
static void renderSceneWith(const Profile& profile, const LensTables& tables) {
    constexpr std::int16_t samplesPerPixel = samplesPerSide * samplesPerSide;
    for (auto y = static_cast<std::int16_t>(-profile.sampleHalfHeight);
         y < profile.sampleHalfHeight; y = static_cast<std::int16_t>(y + samplesPerSide)) {
        for (auto x = static_cast<std::int16_t>(-profile.sampleHalfWidth);
             x < profile.sampleHalfWidth; x = static_cast<std::int16_t>(x + samplesPerSide)) {
            std::int16_t pixelSum = 0;
            for (std::int16_t sx = x; sx < x + samplesPerSide; ++sx) {
                for (std::int16_t sy = y; sy < y + samplesPerSide; ++sy) {
                    pixelSum = static_cast<std::int16_t>(
                        pixelSum + shadeSampleWith<Arithmetic>(profile, tables, sx, sy));
                }
            }
            const auto pixelValue = static_cast<std::int16_t>(pixelSum / samplesPerPixel);
            if (profile.rangeGuard && (pixelValue < 0 || pixelValue > 255)) writeText("\a");
            const std::int32_t column = (std::int32_t{x} + profile.sampleHalfWidth) /
                                        samplesPerSide;
            const std::int32_t row = (std::int32_t{y} + profile.sampleHalfHeight) / samplesPerSide;
            putPixel(static_cast<std::int16_t>(column), static_cast<std::int16_t>(row), pixelValue);
        }
        if (keyAvailable()) return;
    }
}

}  // namespace sphere
