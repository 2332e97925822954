#include "core/renderer.h"

#include <cmath>
#include <cstddef>

#include "core/extended_precision.h"
#include "platform/console.h"
#include "platform/video.h"

namespace sphere {

namespace {

constexpr std::int16_t samplesPerPixel = samplesPerSide * samplesPerSide;

// A scaled texture coordinate: truncated toward zero to 32 bits, of which only the low 16
// count. The product of a binary32 factor and a 16-bit coordinate is exact in binary64.
std::int16_t scaledCoordinate(float factor, std::int16_t coordinate) {
    const double product = static_cast<double>(factor) * coordinate;
    return static_cast<std::int16_t>(static_cast<std::int32_t>(product));
}

std::int16_t truncated(Extended value) {
    return static_cast<std::int16_t>(static_cast<std::int32_t>(value));
}

}  // namespace

std::int16_t checker(const Profile& profile, std::int16_t u, std::int16_t v) {
    const auto a = static_cast<std::int16_t>(u / 4 + 10);
    const auto b = static_cast<std::int16_t>(v / 4 + 15);
    const bool light = (static_cast<std::uint16_t>(a ^ b) & 0x40) != 0;
    return light ? profile.checkerLight : profile.checkerDark;
}

std::int16_t shadeSample(const Profile& profile, const LensTables& tables, std::int16_t x,
                         std::int16_t y) {
    const std::int32_t rSquared = std::int32_t{x} * x + std::int32_t{y} * y;
    if (rSquared >= profile.radiusSquared) return checker(profile, x, y);

    const Extended ratio = Extended{static_cast<double>(rSquared)} / profile.mixDivisor;

    // whole part of √r²: exact for these magnitudes, since sqrt is correctly rounded
    const auto lensIndex = static_cast<std::int16_t>(std::sqrt(static_cast<double>(rSquared)));

    const float refraction = tables.refracTable[static_cast<std::size_t>(lensIndex)];
    const double c1 = checker(profile, scaledCoordinate(refraction, x),
                              scaledCoordinate(refraction, y));

    const float mirror = tables.mirrorTable[static_cast<std::size_t>(lensIndex)];
    const double c2 = mirror == 0.0f ? 0.0
                                     : checker(profile, scaledCoordinate(mirror, x),
                                               scaledCoordinate(mirror, y));

    if (profile.blendRule == BlendRule::LinearMix) {
        const double t = static_cast<double>(ratio + profile.mixBase);
        return truncated((Extended{c2} - c1) * t + c1);
    }
    const double w1 = static_cast<double>((1 - ratio) * profile.transmitGain);
    const double w2 = static_cast<double>((ratio - profile.mirrorOffset) * profile.mirrorGain);
    return truncated(Extended{c1} * w1 + Extended{c2} * w2);
}

void renderScene(const Profile& profile, const LensTables& tables) {
    for (auto y = static_cast<std::int16_t>(-profile.sampleHalfHeight);
         y < profile.sampleHalfHeight; y = static_cast<std::int16_t>(y + samplesPerSide)) {
        for (auto x = static_cast<std::int16_t>(-profile.sampleHalfWidth);
             x < profile.sampleHalfWidth; x = static_cast<std::int16_t>(x + samplesPerSide)) {
            std::int16_t pixelSum = 0;
            for (std::int16_t sx = x; sx < x + samplesPerSide; ++sx) {
                for (std::int16_t sy = y; sy < y + samplesPerSide; ++sy) {
                    pixelSum = static_cast<std::int16_t>(pixelSum +
                                                         shadeSample(profile, tables, sx, sy));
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
