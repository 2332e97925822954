#include "core/lens_tables.h"

#include <cmath>

#include "core/bit_cast.h"
#include "core/extended_precision.h"
#include "platform/console.h"

namespace sphere {

namespace {

// Each named quantity is a binary64 value; a formula's inside is carried with a 64-bit
// significand and rounded once, where the quantity is stored.
double stored(Extended value) { return static_cast<double>(value); }

}  // namespace

void buildLensTables(const Profile& profile, LensTables& tables) {
    if (profile.startLine) writeText("refrac = %d", int{startLineNumber});

    const Extended d = static_cast<double>(planeDistance);
    const Extended epsilon = static_cast<double>(bit_cast<float>(smallRadiusBits));
    const Extended inverseIndex = static_cast<double>(profile.inverseIndex);

    for (std::int16_t i = 0; i < profile.radius; ++i) {
        const double r = stored(Extended{static_cast<double>(i)} / static_cast<double>(profile.radius));
        const double rSquared = stored(Extended{r} * r);
        const double cosAlpha = std::sqrt(stored(1 - Extended{rSquared}));
        const double sinBeta = stored(inverseIndex * r);
        const double w = stored(1 - Extended{sinBeta} * sinBeta);
        const double cosBeta = w > 0 ? std::sqrt(w) : 0.0;
        const double a = stored(Extended{r} * cosBeta - Extended{sinBeta} * cosAlpha);
        const double b = stored(Extended{cosAlpha} * cosBeta + Extended{r} * sinBeta);
        const double k = stored(2 * Extended{cosBeta});
        const double z = stored(cosAlpha - Extended{k} * b);
        const double v = stored(1 - Extended{k} * a);
        // entry 0 skips the deviation term: r is zero there
        const double deviation = r > epsilon ? stored(((((d + z) * 2) * a) * b) / r) : 0.0;
        tables.refracTable[i] = static_cast<float>(stored(Extended{v} + deviation));

        if (rSquared > mirrorThreshold) {
            const double e = stored(2 * Extended{r} * cosAlpha);
            const double f = stored(Extended{cosAlpha} * cosAlpha - Extended{r} * r);
            tables.mirrorTable[i] = static_cast<float>(stored(1 - (((d + cosAlpha) * e) / f) / r));
        } else {
            tables.mirrorTable[i] = 0.0f;  // the reflected ray never meets the board
        }
    }
}

}  // namespace sphere
