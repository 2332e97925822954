/*
 * Fixes the sample templates' arithmetic to Extended and supplies the integer board lookup that
 * shadeSampleWith calls back into.
 */
#include "core/renderer.h"

#include "core/extended_precision.h"
#include "core/renderer_with.h"

namespace sphere {

std::int16_t checker(const Profile& profile, std::int16_t u, std::int16_t v) {
    const auto a = static_cast<std::int16_t>(u / boardScale + boardOffsetU);
    const auto b = static_cast<std::int16_t>(v / boardScale + boardOffsetV);
    // The bit flips every 64 steps of a or b: with v = 0, u = 215 gives 63 ^ 15, dark; u = 216
    // gives 64 ^ 15, light.
    const bool light = (static_cast<std::uint16_t>(a ^ b) & boardLightBit) != 0;
    return light ? profile.checkerLight : profile.checkerDark;
}

std::int16_t shadeSample(const Profile& profile, const LensTables& tables, std::int16_t x,
                         std::int16_t y) {
    return shadeSampleWith<Extended>(profile, tables, x, y);
}

std::int16_t blendSample(const Profile& profile, std::int32_t rSquared, double c1, double c2) {
    BlendWeights unused;
    return blendWith<Extended>(profile, rSquared, c1, c2, unused);
}

}  // namespace sphere
