#include "core/fast/fast_renderer.h"

#include <algorithm>
#include <cmath>

#include "core/fast/vector_kernels.h"
#include "core/renderer.h"
#include "platform/console.h"
#include "platform/video.h"

namespace sphere::fast {

namespace {

constexpr std::int16_t samplesPerPixel = samplesPerSide * samplesPerSide;
constexpr std::int32_t maxRowLength = 2 * maxSampleHalfWidth;

BlendConstants blendConstantsOf(const Profile& profile) {
    return BlendConstants{
        .linearMix = profile.blendRule == BlendRule::LinearMix,
        .inverseDivisor = 1.0 / profile.mixDivisor,
        .mixBase = profile.mixBase,
        .transmitGain = profile.transmitGain,
        .mirrorOffset = profile.mirrorOffset,
        .mirrorGain = profile.mirrorGain,
        .checkerDark = profile.checkerDark,
        .checkerLight = profile.checkerLight,
    };
}

// Off the disc a sample takes checker(x, y), whose square bit is that of x's column XOR that of
// y's row: each row is one of two patterns, the one of row 0 or its swap.
struct BoardPatterns {
    std::int16_t halfWidth = 0, dark = 0, light = 0;  // the Profile they were made for
    std::int32_t likeRowZero[maxRowLength];
    std::int32_t swapped[maxRowLength];
};
BoardPatterns patterns;

const std::int32_t* boardRow(const Profile& profile, std::int16_t y) {
    if (patterns.halfWidth != profile.sampleHalfWidth || patterns.dark != profile.checkerDark ||
        patterns.light != profile.checkerLight) {
        patterns.halfWidth = profile.sampleHalfWidth;
        patterns.dark = profile.checkerDark;
        patterns.light = profile.checkerLight;
        for (std::int32_t i = 0; i < 2 * profile.sampleHalfWidth; ++i) {
            const auto x = static_cast<std::int16_t>(i - profile.sampleHalfWidth);
            patterns.likeRowZero[i] = checker(profile, x, 0);
            patterns.swapped[i] =
                patterns.likeRowZero[i] == profile.checkerDark ? profile.checkerLight
                                                               : profile.checkerDark;
        }
    }
    const bool likeRowZero = checker(profile, 0, y) == checker(profile, 0, 0);
    return likeRowZero ? patterns.likeRowZero : patterns.swapped;
}

// The lens factors of the samples x = 0 … xLast of one row, and room for the widest vector.
float refractionOfX[maxRadius + maxLanes];
float mirrorOfX[maxRadius + maxLanes];
std::int32_t undecidedOfRow[2 * maxRadius + 2 * maxLanes];

// Along a row the lens index, the whole part of √(x² + y²), only grows with x ≥ 0: it is found
// by counting up, with the same result as the square root's whole part.
void gatherLensFactors(const LensTables& tables, std::int16_t y, std::int32_t xLast) {
    std::int32_t lensIndex = y < 0 ? -y : y;
    const std::int32_t ySquared = std::int32_t{y} * y;
    for (std::int32_t x = 0; x <= xLast; ++x) {
        const std::int32_t rSquared = x * x + ySquared;
        while ((lensIndex + 1) * (lensIndex + 1) <= rSquared) ++lensIndex;
        refractionOfX[x] = tables.refracTable[static_cast<std::size_t>(lensIndex)];
        mirrorOfX[x] = tables.mirrorTable[static_cast<std::size_t>(lensIndex)];
    }
    std::fill_n(refractionOfX + xLast + 1, maxLanes, 0.0f);
    std::fill_n(mirrorOfX + xLast + 1, maxLanes, 0.0f);
}

// The largest x ≥ 0 with x² + y² below radiusSquared, or −1 where the row misses the disc.
std::int32_t lastOnDisc(const Profile& profile, std::int16_t y) {
    const std::int32_t room = profile.radiusSquared - 1 - std::int32_t{y} * y;
    if (room < 0) return -1;
    auto x = static_cast<std::int32_t>(std::sqrt(static_cast<double>(room)));
    while (x * x > room) --x;
    while ((x + 1) * (x + 1) <= room) ++x;
    return x;
}

std::int32_t fallbacksOfLastPicture = 0;

}  // namespace

std::int32_t sampleRow(const Profile& profile, const LensTables& tables, std::int16_t y,
                       std::int32_t* values) {
    const std::int32_t width = 2 * profile.sampleHalfWidth;
    const std::int32_t* board = boardRow(profile, y);
    const std::int32_t xLast = lastOnDisc(profile, y);
    if (xLast < 0) {
        std::copy_n(board, width, values);
        return 0;
    }

    gatherLensFactors(tables, y, xLast);
    const BlendConstants blend = blendConstantsOf(profile);
    std::int32_t* centre = values + profile.sampleHalfWidth;
    DiscSpan span{.blend = &blend,
                  .y = y,
                  .xLast = xLast,
                  .refraction = refractionOfX,
                  .mirror = mirrorOfX,
                  .centre = centre,
                  .undecided = undecidedOfRow,
                  .undecidedCount = 0};
    vectorKernels().shadeDiscSpan(span);  // may write a vector's width beyond ±xLast

    const std::int32_t discBegin = profile.sampleHalfWidth - xLast;
    const std::int32_t discEnd = profile.sampleHalfWidth + xLast + 1;
    std::copy(board, board + discBegin, values);
    std::copy(board + discEnd, board + width, values + discEnd);
    for (std::int32_t i = 0; i < span.undecidedCount; ++i) {
        const auto x = static_cast<std::int16_t>(undecidedOfRow[i]);
        centre[x] = shadeSample(profile, tables, x, y);
    }
    return span.undecidedCount;
}

void blendRun(const Profile& profile, std::int32_t firstRSquared, std::int32_t count, double c1,
              double c2, std::int32_t* values, bool* undecided) {
    const BlendConstants blend = blendConstantsOf(profile);
    BlendJob job{.blend = &blend,
                 .firstRSquared = firstRSquared,
                 .count = count,
                 .c1 = c1,
                 .c2 = c2,
                 .values = values,
                 .undecided = undecided};
    vectorKernels().blendRun(job);
}

void renderSceneFast(const Profile& profile, const LensTables& tables) {
    static std::int32_t sampleRows[samplesPerSide][maxRowLength];
    static std::int32_t columnSums[maxRowLength];
    const std::int32_t width = 2 * profile.sampleHalfWidth;
    fallbacksOfLastPicture = 0;
    for (std::int16_t y = -profile.sampleHalfHeight; y < profile.sampleHalfHeight;
         y += samplesPerSide) {
        for (std::int16_t k = 0; k < samplesPerSide; ++k) {
            fallbacksOfLastPicture +=
                sampleRow(profile, tables, static_cast<std::int16_t>(y + k), sampleRows[k]);
        }
        for (std::int32_t i = 0; i < width; ++i) {
            columnSums[i] = sampleRows[0][i] + sampleRows[1][i] + sampleRows[2][i] + sampleRows[3][i];
        }
        const std::int32_t row = (std::int32_t{y} + profile.sampleHalfHeight) / samplesPerSide;
        for (std::int32_t column = 0; column < width / samplesPerSide; ++column) {
            const std::int32_t* sums = columnSums + column * samplesPerSide;
            // the 16-bit pixel sum wraps as the scan's does: only the low 16 bits count
            const auto pixelSum = static_cast<std::int16_t>(sums[0] + sums[1] + sums[2] + sums[3]);
            const auto pixelValue = static_cast<std::int16_t>(pixelSum / samplesPerPixel);
            if (profile.rangeGuard && (pixelValue < 0 || pixelValue > 255)) writeText("\a");
            putPixel(static_cast<std::int16_t>(column), static_cast<std::int16_t>(row), pixelValue);
        }
        if (keyAvailable()) return;
    }
}

std::int32_t lastPictureFallbacks() { return fallbacksOfLastPicture; }

const char* vectorTarget() { return vectorKernels().target; }

}  // namespace sphere::fast
