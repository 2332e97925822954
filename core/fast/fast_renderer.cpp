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
// y's row: each row is one of two patterns, the one of row 0 or its swap, and the column sums of
// four sample rows are one of five, by how many of the four are like row 0.
struct BoardPatterns {
    std::int16_t halfWidth = 0, dark = 0, light = 0;  // the Profile they were made for
    std::int32_t likeRowZero[maxRowLength];
    std::int32_t swapped[maxRowLength];
    std::int32_t sumsOfFour[samplesPerSide + 1][maxRowLength];  // [rows like row 0]
    std::int16_t pixelsOfFour[samplesPerSide + 1][maxRowLength / samplesPerSide];
};

// The pixel value of four column sums: the 16-bit pixel sum wraps as the scan's does, only its
// low 16 bits count.
std::int16_t pixelValueOf(const std::int32_t* columnSums) {
    const auto pixelSum = static_cast<std::int16_t>(columnSums[0] + columnSums[1] +
                                                    columnSums[2] + columnSums[3]);
    return static_cast<std::int16_t>(pixelSum / samplesPerPixel);
}
BoardPatterns patterns;

void makeBoardPatterns(const Profile& profile) {
    if (patterns.halfWidth == profile.sampleHalfWidth && patterns.dark == profile.checkerDark &&
        patterns.light == profile.checkerLight) {
        return;
    }
    patterns.halfWidth = profile.sampleHalfWidth;
    patterns.dark = profile.checkerDark;
    patterns.light = profile.checkerLight;
    for (std::int32_t i = 0; i < 2 * profile.sampleHalfWidth; ++i) {
        const auto x = static_cast<std::int16_t>(i - profile.sampleHalfWidth);
        patterns.likeRowZero[i] = checker(profile, x, 0);
        patterns.swapped[i] = patterns.likeRowZero[i] == profile.checkerDark ? profile.checkerLight
                                                                             : profile.checkerDark;
        for (std::int32_t like = 0; like <= samplesPerSide; ++like) {
            patterns.sumsOfFour[like][i] = like * patterns.likeRowZero[i] +
                                           (samplesPerSide - like) * patterns.swapped[i];
        }
    }
    for (std::int32_t like = 0; like <= samplesPerSide; ++like) {
        for (std::int32_t column = 0; column < 2 * profile.sampleHalfWidth / samplesPerSide;
             ++column) {
            patterns.pixelsOfFour[like][column] =
                pixelValueOf(patterns.sumsOfFour[like] + column * samplesPerSide);
        }
    }
}

bool likeRowZero(const Profile& profile, std::int16_t y) {
    return checker(profile, 0, y) == checker(profile, 0, 0);
}

// The lens factors of the samples x = 0 … xLast of one row, and room for the widest vector.
float refractionOfX[maxRadius + maxLanes];
float mirrorOfX[maxRadius + maxLanes];
std::int32_t undecidedOfRow[2 * maxRadius + 2 * maxLanes];

std::int32_t lensIndexOfX[maxRadius + maxLanes];

// Returns the first x whose mirror factor is not 0 (xLast + 1 where there is none). Scalar
// loads: the tables are small, and a vector gather is no faster.
std::int32_t gatherLensFactors(const Profile& profile, const LensTables& tables, std::int16_t y,
                               std::int32_t xLast) {
    vectorKernels().lensIndices(profile.radius, y, xLast, lensIndexOfX);
    std::int32_t firstMirrored = xLast + 1;
    for (std::int32_t x = xLast; x >= 0; --x) {
        const auto lensIndex = static_cast<std::size_t>(lensIndexOfX[x]);
        refractionOfX[x] = tables.refracTable[lensIndex];
        mirrorOfX[x] = tables.mirrorTable[lensIndex];
        if (mirrorOfX[x] != 0.0f) firstMirrored = x;
    }
    std::fill_n(refractionOfX + xLast + 1, maxLanes, 0.0f);
    std::fill_n(mirrorOfX + xLast + 1, maxLanes, 0.0f);
    return firstMirrored;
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

namespace {

// The samples of row y on the disc, into centre[x] for −xLast ≤ x ≤ xLast (and possibly a
// vector's width beyond); returns xLast, or −1 where the row misses the disc. Adds the samples
// that shadeSample gave to fallbacks.
std::int32_t discSamples(const Profile& profile, const LensTables& tables, std::int16_t y,
                         std::int32_t* centre, std::int32_t& fallbacks) {
    const std::int32_t xLast = lastOnDisc(profile, y);
    if (xLast < 0) return xLast;
    const std::int32_t firstMirrored = gatherLensFactors(profile, tables, y, xLast);
    const BlendConstants blend = blendConstantsOf(profile);
    DiscSpan span{.blend = &blend,
                  .y = y,
                  .xLast = xLast,
                  .refraction = refractionOfX,
                  .mirror = mirrorOfX,
                  .firstMirrored = firstMirrored,
                  .centre = centre,
                  .undecided = undecidedOfRow,
                  .undecidedCount = 0};
    vectorKernels().shadeDiscSpan(span);
    for (std::int32_t i = 0; i < span.undecidedCount; ++i) {
        const auto x = static_cast<std::int16_t>(undecidedOfRow[i]);
        centre[x] = shadeSample(profile, tables, x, y);
    }
    fallbacks += span.undecidedCount;
    return xLast;
}

}  // namespace

std::int32_t sampleRow(const Profile& profile, const LensTables& tables, std::int16_t y,
                       std::int32_t* values) {
    static std::int32_t disc[maxRowLength + 2 * maxLanes];
    makeBoardPatterns(profile);
    const std::int32_t width = 2 * profile.sampleHalfWidth;
    std::copy_n(likeRowZero(profile, y) ? patterns.likeRowZero : patterns.swapped, width, values);
    std::int32_t fallbacks = 0;
    const std::int32_t xLast = discSamples(profile, tables, y, disc + maxLanes + profile.sampleHalfWidth, fallbacks);
    for (std::int32_t x = -xLast; x <= xLast; ++x) {
        values[profile.sampleHalfWidth + x] = disc[maxLanes + profile.sampleHalfWidth + x];
    }
    return fallbacks;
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
    // a vector's width of room on both sides of the disc's samples
    static std::int32_t discRow[maxLanes + maxRowLength + maxLanes];
    static std::int32_t columnSums[maxRowLength];
    static std::int16_t pixelValues[maxRowLength / samplesPerSide];
    makeBoardPatterns(profile);
    const std::int32_t halfWidth = profile.sampleHalfWidth;
    const std::int32_t columns = 2 * halfWidth / samplesPerSide;
    std::int32_t* centre = discRow + maxLanes + halfWidth;
    fallbacksOfLastPicture = 0;
    for (std::int16_t y = -profile.sampleHalfHeight; y < profile.sampleHalfHeight;
         y += samplesPerSide) {
        // the board's pixels for the four sample rows; then, in the columns the disc reaches,
        // the board's column sums with each row's samples on the disc in place of its board
        // values
        std::int32_t rowsLikeRowZero = 0, widest = -1;
        for (std::int16_t k = 0; k < samplesPerSide; ++k) {
            const auto sampleY = static_cast<std::int16_t>(y + k);
            rowsLikeRowZero += likeRowZero(profile, sampleY) ? 1 : 0;
            widest = std::max(widest, lastOnDisc(profile, sampleY));
        }
        std::copy_n(patterns.pixelsOfFour[rowsLikeRowZero], columns, pixelValues);
        if (widest >= 0) {
            const std::int32_t firstColumn = (halfWidth - widest) / samplesPerSide;
            const std::int32_t lastColumn = (halfWidth + widest) / samplesPerSide;
            const std::int32_t firstSum = firstColumn * samplesPerSide;
            const std::int32_t endSum = (lastColumn + 1) * samplesPerSide;
            std::copy(patterns.sumsOfFour[rowsLikeRowZero] + firstSum,
                      patterns.sumsOfFour[rowsLikeRowZero] + endSum, columnSums + firstSum);
            for (std::int16_t k = 0; k < samplesPerSide; ++k) {
                const auto sampleY = static_cast<std::int16_t>(y + k);
                const std::int32_t xLast =
                    discSamples(profile, tables, sampleY, centre, fallbacksOfLastPicture);
                const std::int32_t* board =
                    likeRowZero(profile, sampleY) ? patterns.likeRowZero : patterns.swapped;
                for (std::int32_t x = -xLast; x <= xLast; ++x) {
                    columnSums[halfWidth + x] += centre[x] - board[halfWidth + x];
                }
            }
            for (std::int32_t column = firstColumn; column <= lastColumn; ++column) {
                pixelValues[column] = pixelValueOf(columnSums + column * samplesPerSide);
            }
        }
        const std::int32_t row = (std::int32_t{y} + profile.sampleHalfHeight) / samplesPerSide;
        for (std::int32_t column = 0; column < columns; ++column) {
            const std::int16_t pixelValue = pixelValues[column];
            if (profile.rangeGuard && (pixelValue < 0 || pixelValue > 255)) writeText("\a");
            putPixel(static_cast<std::int16_t>(column), static_cast<std::int16_t>(row), pixelValue);
        }
        if (keyAvailable()) return;
    }
}

std::int32_t lastPictureFallbacks() { return fallbacksOfLastPicture; }

const char* vectorTarget() { return vectorKernels().target; }

}  // namespace sphere::fast
