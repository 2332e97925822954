#include "core/renderer.h"

#include <cmath>

#include "core/extended_precision.h"

namespace sphere {

namespace {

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

    // whole part of √r²: exact for these magnitudes, since sqrt is correctly rounded
    const auto lensIndex = static_cast<std::int16_t>(std::sqrt(static_cast<double>(rSquared)));

    const float refraction = tables.refracTable[lensIndex];
    const double c1 = checker(profile, scaledCoordinate(refraction, x),
                              scaledCoordinate(refraction, y));

    const float mirror = tables.mirrorTable[lensIndex];
    const double c2 = mirror == 0.0f ? 0.0
                                     : checker(profile, scaledCoordinate(mirror, x),
                                               scaledCoordinate(mirror, y));
    return blendSample(profile, rSquared, c1, c2);
}

std::int16_t blendSample(const Profile& profile, std::int32_t rSquared, double c1, double c2) {
    const Extended ratio = Extended{static_cast<double>(rSquared)} / profile.mixDivisor;
    if (profile.blendRule == BlendRule::LinearMix) {
        const double t = static_cast<double>(ratio + profile.mixBase);
        return truncated((Extended{c2} - c1) * t + c1);
    }
    const double w1 = static_cast<double>((1 - ratio) * profile.transmitGain);
    const double w2 = static_cast<double>((ratio - profile.mirrorOffset) * profile.mirrorGain);
    return truncated(Extended{c1} * w1 + Extended{c2} * w2);
}

}  // namespace sphere
