#pragma once
// The lens-table formulas over a chosen arithmetic with a 64-bit significand:
// Extended in the program, the x87 and SoftExtended side by side in the tests.
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "core/bit_cast.h"
#include "core/lens_tables.h"

namespace sphere {

// Each named quantity is a binary64 value; a formula's inside is carried with a 64-bit
// significand and rounded once, where the quantity is stored.
template <class Arithmetic>
static double stored(Arithmetic value) {
    return static_cast<double>(value);
}

// Fills entries 0 to radius − 1 of both tables. Internal linkage, so that the one call in each
// program part is inlined.
template <class Arithmetic>
static void fillLensTablesWith(const Profile& profile, LensTables& tables) {
    const Arithmetic d = static_cast<double>(planeDistance);
    const double epsilon = bit_cast<float>(smallRadiusBits);
    const Arithmetic inverseIndex = static_cast<double>(profile.inverseIndex);

    for (std::int16_t i = 0; i < profile.radius; ++i) {
        const auto entry = static_cast<std::size_t>(i);
        const double r = stored(Arithmetic{static_cast<double>(i)} /
                                static_cast<double>(profile.radius));
        const double rSquared = stored(Arithmetic{r} * r);
        const double cosAlpha = std::sqrt(stored(1 - Arithmetic{rSquared}));
        const double sinBeta = stored(inverseIndex * r);
        const double w = stored(1 - Arithmetic{sinBeta} * sinBeta);
        const double cosBeta = w > 0 ? std::sqrt(w) : 0.0;
        const double a = stored(Arithmetic{r} * cosBeta - Arithmetic{sinBeta} * cosAlpha);
        const double b = stored(Arithmetic{cosAlpha} * cosBeta + Arithmetic{r} * sinBeta);
        const double k = stored(2 * Arithmetic{cosBeta});
        const double z = stored(cosAlpha - Arithmetic{k} * b);
        const double v = stored(1 - Arithmetic{k} * a);
        // entry 0 skips the deviation term: r is zero there
        const double deviation = r > epsilon ? stored(((((d + z) * 2) * a) * b) / r) : 0.0;
        tables.refracTable[entry] = static_cast<float>(stored(Arithmetic{v} + deviation));

        if (rSquared > mirrorThreshold) {
            const double e = stored(2 * Arithmetic{r} * cosAlpha);
            const double f = stored(Arithmetic{cosAlpha} * cosAlpha - Arithmetic{r} * r);
            tables.mirrorTable[entry] = static_cast<float>(
                stored(1 - (((d + cosAlpha) * e) / f) / r));
        } else {
            tables.mirrorTable[entry] = 0.0f;  // the reflected ray never meets the board
        }
    }
}

}  // namespace sphere
