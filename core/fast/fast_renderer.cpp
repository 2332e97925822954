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

// The pixel value of four column sums: the 16-bit pixel sum wraps as the scan's does, only its
// low 16 bits count.
std::int16_t pixelValueOf(const std::int32_t* columnSums) {
    const auto pixelSum = static_cast<std::int16_t>(columnSums[0] + columnSums[1] + columnSums[2] +
                                                    columnSums[3]);
    return static_cast<std::int16_t>(pixelSum / samplesPerPixel);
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
            patterns.pixelsOfFour[like][column] = pixelValueOf(patterns.sumsOfFour[like] +
                                                               column * samplesPerSide);
        }
    }
}

bool likeRowZero(const Profile& profile, std::int16_t y) {
    return checker(profile, 0, y) == checker(profile, 0, 0);
}

// What computing one sample row needs besides the tables.
struct Workspace {
    float refraction[maxRadius + maxLanes];  // [x]: the lens factors of x ≥ 0, and padding
    float mirror[maxRadius + maxLanes];
    std::int32_t lensIndex[maxRadius + maxLanes];
    std::int32_t undecided[2 * maxRadius + 2 * maxLanes];
    std::int32_t disc[maxLanes + maxRowLength + maxLanes];  // a vector's width of room each side
    std::int32_t columnSums[maxRowLength];
    std::int32_t* centre(const Profile& profile) {
        return disc + maxLanes + profile.sampleHalfWidth;
    }
};

Workspace workspace;

// The first lens index whose mirror factor is not 0, or radius.
std::int32_t firstMirrorIndex(const Profile& profile, const LensTables& tables) {
    std::int32_t index = 0;
    while (index < profile.radius && tables.mirrorTable[static_cast<std::size_t>(index)] == 0.0f) {
        ++index;
    }
    return index;
}

// Returns firstMirrored: every x below it has a lens index below mirrorFrom, so a mirror factor
// of 0, and its mirror factor is only written where a vector that reaches firstMirrored reads
// it. Scalar loads: the tables are small, and a vector gather is no faster.
std::int32_t gatherLensFactors(const Profile& profile, const LensTables& tables, std::int16_t y,
                               std::int32_t xLast, std::int32_t mirrorFrom, Workspace& work) {
    vectorKernels().lensIndices(profile.radius, y, xLast, work.lensIndex);
    for (std::int32_t x = 0; x <= xLast; ++x) {
        work.refraction[x] = tables.refracTable[static_cast<std::size_t>(work.lensIndex[x])];
    }
    // the lens index grows with x
    const auto firstMirrored = static_cast<std::int32_t>(
        std::lower_bound(work.lensIndex, work.lensIndex + xLast + 1, mirrorFrom) - work.lensIndex);
    std::fill(work.mirror + std::max(0, firstMirrored - maxLanes), work.mirror + firstMirrored,
              0.0f);
    for (std::int32_t x = firstMirrored; x <= xLast; ++x) {
        work.mirror[x] = tables.mirrorTable[static_cast<std::size_t>(work.lensIndex[x])];
    }
    std::fill_n(work.refraction + xLast + 1, maxLanes, 0.0f);
    std::fill_n(work.mirror + xLast + 1, maxLanes, 0.0f);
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

// The samples of row y on the disc, into work.centre()[x] for −xLast ≤ x ≤ xLast (and possibly
// a vector's width beyond), xLast being lastOnDisc(profile, y): none where it is −1. Returns the
// samples that shadeSample gave.
std::int32_t discSamples(const Profile& profile, const LensTables& tables, std::int16_t y,
                         std::int32_t xLast, std::int32_t mirrorFrom, Workspace& work) {
    if (xLast < 0) return 0;
    const std::int32_t firstMirrored = gatherLensFactors(profile, tables, y, xLast, mirrorFrom,
                                                         work);
    const BlendConstants blend = blendConstantsOf(profile);
    std::int32_t* centre = work.centre(profile);
    DiscSpan span{.blend = &blend,
                  .y = y,
                  .xLast = xLast,
                  .refraction = work.refraction,
                  .mirror = work.mirror,
                  .firstMirrored = firstMirrored,
                  .centre = centre,
                  .undecided = work.undecided,
                  .undecidedCount = 0};
    vectorKernels().shadeDiscSpan(span);
    for (std::int32_t i = 0; i < span.undecidedCount; ++i) {
        const auto x = static_cast<std::int16_t>(work.undecided[i]);
        centre[x] = shadeSample(profile, tables, x, y);
    }
    return span.undecidedCount;
}

// The pixel values of the pixel row whose top sample row is y; returns the samples that
// shadeSample gave. The board's pixels for the four sample rows; then, in the columns the disc
// reaches, the board's column sums with each row's samples on the disc in place of its board
// values.
// Not inlined into renderSceneFast, which runs once a picture: a WebAssembly engine compiles a
// function first at a quick tier and a running call stays there, so the row's work is kept
// in functions of their own, optimized once they have run a few rows (as drawRow below).
[[gnu::noinline]] std::int32_t pixelRow(const Profile& profile, const LensTables& tables,
                                        std::int16_t y, std::int32_t mirrorFrom, Workspace& work,
                                        std::int16_t* pixelValues) {
    const std::int32_t halfWidth = profile.sampleHalfWidth;
    std::int32_t rowsLikeRowZero = 0, widest = -1, fallbacks = 0;
    std::int32_t xLast[samplesPerSide];
    for (std::int16_t k = 0; k < samplesPerSide; ++k) {
        const auto sampleY = static_cast<std::int16_t>(y + k);
        rowsLikeRowZero += likeRowZero(profile, sampleY) ? 1 : 0;
        xLast[k] = lastOnDisc(profile, sampleY);
        widest = std::max(widest, xLast[k]);
    }
    std::copy_n(patterns.pixelsOfFour[rowsLikeRowZero], 2 * halfWidth / samplesPerSide,
                pixelValues);
    if (widest < 0) return 0;
    const std::int32_t firstColumn = (halfWidth - widest) / samplesPerSide;
    const std::int32_t lastColumn = (halfWidth + widest) / samplesPerSide;
    const std::int32_t firstSum = firstColumn * samplesPerSide;
    const std::int32_t endSum = (lastColumn + 1) * samplesPerSide;
    std::copy(patterns.sumsOfFour[rowsLikeRowZero] + firstSum,
              patterns.sumsOfFour[rowsLikeRowZero] + endSum, work.columnSums + firstSum);
    const std::int32_t* centre = work.centre(profile);
    for (std::int16_t k = 0; k < samplesPerSide; ++k) {
        const auto sampleY = static_cast<std::int16_t>(y + k);
        fallbacks += discSamples(profile, tables, sampleY, xLast[k], mirrorFrom, work);
        const std::int32_t* board = likeRowZero(profile, sampleY) ? patterns.likeRowZero
                                                                  : patterns.swapped;
        for (std::int32_t x = -xLast[k]; x <= xLast[k]; ++x) {
            work.columnSums[halfWidth + x] += centre[x] - board[halfWidth + x];
        }
    }
    for (std::int32_t column = firstColumn; column <= lastColumn; ++column) {
        pixelValues[column] = pixelValueOf(work.columnSums + column * samplesPerSide);
    }
    return fallbacks;
}

}  // namespace

std::int32_t sampleRow(const Profile& profile, const LensTables& tables, std::int16_t y,
                       std::int32_t* values) {
    Workspace& work = workspace;
    makeBoardPatterns(profile);
    const std::int32_t halfWidth = profile.sampleHalfWidth;
    std::copy_n(likeRowZero(profile, y) ? patterns.likeRowZero : patterns.swapped, 2 * halfWidth,
                values);
    const std::int32_t xLast = lastOnDisc(profile, y);
    const std::int32_t fallbacks = discSamples(profile, tables, y, xLast,
                                               firstMirrorIndex(profile, tables), work);
    const std::int32_t* centre = work.centre(profile);
    for (std::int32_t x = -xLast; x <= xLast; ++x) values[halfWidth + x] = centre[x];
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
                 .values = nullptr,
                 .undecided = nullptr};
    job.values = values;  // written by the kernel
    job.undecided = undecided;
    vectorKernels().blendRun(job);
}

namespace {

std::int16_t topSampleRow(const Profile& profile, std::int32_t row) {
    return static_cast<std::int16_t>(row * samplesPerSide - profile.sampleHalfHeight);
}

// putPixel for each pixel of the row in order, with the bell under rangeGuard before it.
[[gnu::noinline]] void drawRow(const Profile& profile, std::int32_t row,
                               const std::int16_t* pixelValues) {
    const std::int32_t columns = 2 * profile.sampleHalfWidth / samplesPerSide;
    const bool rangeGuard = profile.rangeGuard;  // read once: putPixel may touch any memory
    for (std::int32_t column = 0; column < columns; ++column) {
        const std::int16_t pixelValue = pixelValues[column];
        if (rangeGuard && (pixelValue < 0 || pixelValue > 255)) writeText("\a");
        putPixel(static_cast<std::int16_t>(column), static_cast<std::int16_t>(row), pixelValue);
    }
}

}  // namespace

void renderSceneFast(const Profile& profile, const LensTables& tables) {
    static std::int16_t pixelValues[maxRowLength / samplesPerSide];
    makeBoardPatterns(profile);
    const std::int32_t mirrorFrom = firstMirrorIndex(profile, tables);
    fallbacksOfLastPicture = 0;
    const std::int32_t rows = 2 * profile.sampleHalfHeight / samplesPerSide;
    for (std::int32_t row = 0; row < rows; ++row) {
        fallbacksOfLastPicture += pixelRow(profile, tables, topSampleRow(profile, row), mirrorFrom,
                                           workspace, pixelValues);
        drawRow(profile, row, pixelValues);
        if (keyAvailable()) return;
    }
}

std::int32_t lastPictureFallbacks() { return fallbacksOfLastPicture; }

const char* vectorTarget() { return vectorKernels().target; }

}  // namespace sphere::fast
