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

// A Profile constant as the whole number it is, to far below the blend's margin.
constexpr std::int32_t wholeNumber(double value) {
    return static_cast<std::int32_t>(value < 0 ? value - 0.5 : value + 0.5);
}

constexpr bool isWhole(double value) {
    const double difference = value - wholeNumber(value);
    return difference < 1e-9 && difference > -1e-9;
}

// The blend as (c1·w1 + c2·w2) / divisor (see BlendConstants): LinearMix's t is (r² +
// mixBase·mixDivisor) / mixDivisor, and WeightedSum counts its gains in tenths.
constexpr std::int32_t tenths = 10;

constexpr BlendConstants blendConstantsOf(const Profile& profile) {
    const std::int32_t divisor = wholeNumber(profile.mixDivisor);
    BlendConstants k{.linearMix = profile.blendRule == BlendRule::LinearMix,
                     .w1Base = 0,
                     .w1Slope = 0,
                     .w2Slope = 0,
                     .w2Base = 0,
                     .divisor = 0,
                     .inverseDivisor = 0.0f,
                     .checkerDark = profile.checkerDark,
                     .checkerLight = profile.checkerLight};
    if (k.linearMix) {
        const std::int32_t base = wholeNumber(profile.mixBase * profile.mixDivisor);
        k.w1Base = divisor - base;
        k.w1Slope = 1;
        k.w2Slope = 1;
        k.w2Base = base;
        k.divisor = divisor;
    } else {
        const std::int32_t transmit = wholeNumber(profile.transmitGain * tenths);
        const std::int32_t mirror = wholeNumber(profile.mirrorGain * tenths);
        k.w1Base = transmit * divisor;
        k.w1Slope = transmit;
        k.w2Slope = mirror;
        k.w2Base = -mirror * wholeNumber(profile.mirrorOffset * profile.mixDivisor);
        k.divisor = tenths * divisor;
    }
    k.inverseDivisor = static_cast<float>(1.0 / k.divisor);
    return k;
}

// Whether the Profile's blend has the whole constants of blendConstantsOf.
constexpr bool hasWholeBlend(const Profile& profile) {
    if (!isWhole(profile.mixDivisor)) return false;
    if (profile.blendRule == BlendRule::LinearMix) {
        return isWhole(profile.mixBase * profile.mixDivisor);
    }
    return isWhole(profile.transmitGain * tenths) && isWhole(profile.mirrorGain * tenths) &&
           isWhole(profile.mirrorOffset * profile.mixDivisor);
}
static_assert(hasWholeBlend(sphere640Profile) && hasWholeBlend(sphere320Profile));
// the kernels take LinearMix's slopes to be 1
static_assert(blendConstantsOf(sphere640Profile).w1Slope == 1 &&
              blendConstantsOf(sphere640Profile).w2Slope == 1);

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
    std::int32_t rowZero[maxRowLength];               // the samples of row 0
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
        patterns.rowZero[i] = checker(profile, x, 0);
        patterns.swapped[i] = patterns.rowZero[i] == profile.checkerDark ? profile.checkerLight
                                                                         : profile.checkerDark;
        for (std::int32_t like = 0; like <= samplesPerSide; ++like) {
            patterns.sumsOfFour[like][i] = like * patterns.rowZero[i] +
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

bool isLikeRowZero(const Profile& profile, std::int16_t y) {
    return checker(profile, 0, y) == checker(profile, 0, 0);
}

// What computing one sample row needs besides the tables.
struct Workspace {
    // the lens tables, and a vector's width of zeros beyond, read a vector at a time; the
    // refraction factors divided by boardScale, which is exact
    float refraction[maxRadius + maxLanes];
    float mirror[maxRadius + maxLanes];
    std::int32_t mirrorFrom;  // the first lens index whose mirror factor is not 0, or radius
    // Whether every refracted coordinate on the disc stays within 16 bits, as the kernels
    // take it (true of every Profile: the factors fall from 1.0). Where not, shadeSample gives
    // the disc.
    bool refractionUncut;
    std::int32_t undecided[2 * maxRadius + 2 * maxLanes];
    std::int32_t columnSums[maxRowLength];  // [sampleHalfWidth + x]: the column of sample x
    std::int32_t zeros[maxRowLength];       // the board of sampleRow, which keeps the samples
};

// The span kernels read and write a vector's width beyond the disc on either side, within
// the row.
static_assert(sphere640Profile.radius + maxLanes <= sphere640Profile.sampleHalfWidth &&
              sphere320Profile.radius + maxLanes <= sphere320Profile.sampleHalfWidth);

Workspace workspace;

void copyLensTables(const Profile& profile, const LensTables& tables, Workspace& work) {
    const auto radius = static_cast<std::size_t>(profile.radius);
    float largest = 0.0f;
    for (std::size_t i = 0; i < radius; ++i) {
        const float factor = tables.refracTable[i];
        largest = std::max(largest, std::fabs(factor));
        work.refraction[i] = factor / boardScale;
    }
    // |x|, |y| < radius on the disc; below 2^15 the truncation needs no cut
    work.refractionUncut = largest * static_cast<float>(profile.radius) < 32768.0f;
    std::copy_n(tables.mirrorTable.begin(), radius, work.mirror);
    std::fill(work.refraction + radius, std::end(work.refraction), 0.0f);
    std::fill(work.mirror + radius, std::end(work.mirror), 0.0f);
    work.mirrorFrom = 0;
    while (work.mirrorFrom < profile.radius &&
           tables.mirrorTable[static_cast<std::size_t>(work.mirrorFrom)] == 0.0f) {
        ++work.mirrorFrom;
    }
}

// The smallest x ≥ 0 with x² ≥ room.
std::int32_t ceilingRoot(std::int32_t room) {
    if (room <= 0) return 0;
    auto x = static_cast<std::int32_t>(std::sqrt(static_cast<double>(room)));
    while (x * x < room) ++x;
    while (x > 0 && (x - 1) * (x - 1) >= room) --x;
    return x;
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

// Whether c1·w1 + c2·w2 (see BlendConstants) is never negative on the disc: with board values
// of at least 0, w1 ≥ 0 everywhere there and w2 ≥ 0 wherever a mirror image is seen.
bool hasNonNegativeBlend(const Profile& profile, const BlendConstants& k, std::int32_t mirrorFrom) {
    const std::int64_t lastRSquared = profile.radiusSquared - 1;
    const std::int64_t firstMirroredRSquared = std::int64_t{mirrorFrom} * mirrorFrom;
    return k.checkerDark >= 0 && k.checkerLight >= 0 && k.w1Base - k.w1Slope * lastRSquared >= 0 &&
           (mirrorFrom >= profile.radius || k.w2Slope * firstMirroredRSquared + k.w2Base >= 0);
}

// The samples of row y on the disc, −xLast ≤ x ≤ xLast, xLast being lastOnDisc(profile, y) (none
// where it is −1): each added to work.columnSums[sampleHalfWidth + x] in place of board[x], the
// board's value there. Returns the samples that shadeSample gave.
std::int32_t discSamples(const Profile& profile, const LensTables& tables, std::int16_t y,
                         std::int32_t xLast, const std::int32_t* board, Workspace& work) {
    if (xLast < 0) return 0;
    const BlendConstants blend = blendConstantsOf(profile);
    std::int32_t* const sums = work.columnSums + profile.sampleHalfWidth;
    if (!work.refractionUncut) {
        for (std::int32_t x = -xLast; x <= xLast; ++x) {
            sums[x] += shadeSample(profile, tables, static_cast<std::int16_t>(x), y) - board[x];
        }
        return 2 * xLast + 1;
    }
    // every x below it has a lens index below mirrorFrom, so a mirror factor of 0
    const std::int32_t firstMirrored = ceilingRoot(work.mirrorFrom * work.mirrorFrom -
                                                   std::int32_t{y} * y);
    DiscSpan span{.blend = &blend,
                  .y = y,
                  .xLast = xLast,
                  .lastIndex = profile.radius - 1,
                  .refraction = work.refraction,
                  .mirror = work.mirror,
                  .nonNegative = hasNonNegativeBlend(profile, blend, work.mirrorFrom),
                  .firstMirrored = firstMirrored,
                  .columnSums = sums,
                  .board = board,
                  .undecided = work.undecided,
                  .undecidedCount = 0};
    vectorKernels().shadeDiscSpan(span);
    for (std::int32_t i = 0; i < span.undecidedCount; ++i) {
        const auto x = static_cast<std::int16_t>(work.undecided[i]);
        sums[x] += shadeSample(profile, tables, x, y) - board[x];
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
                                        std::int16_t y, Workspace& work,
                                        std::int16_t* pixelValues) {
    const std::int32_t halfWidth = profile.sampleHalfWidth;
    std::int32_t rowsLikeRowZero = 0, widest = -1, fallbacks = 0;
    std::int32_t xLast[samplesPerSide];
    for (std::int16_t k = 0; k < samplesPerSide; ++k) {
        const auto sampleY = static_cast<std::int16_t>(y + k);
        rowsLikeRowZero += isLikeRowZero(profile, sampleY) ? 1 : 0;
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
    for (std::int16_t k = 0; k < samplesPerSide; ++k) {
        const auto sampleY = static_cast<std::int16_t>(y + k);
        const std::int32_t* board = isLikeRowZero(profile, sampleY) ? patterns.rowZero
                                                                    : patterns.swapped;
        fallbacks += discSamples(profile, tables, sampleY, xLast[k], board + halfWidth, work);
    }
    vectorKernels().pixelValues(work.columnSums + firstSum, lastColumn - firstColumn + 1,
                                pixelValues + firstColumn);
    return fallbacks;
}

}  // namespace

std::int32_t sampleRow(const Profile& profile, const LensTables& tables, std::int16_t y,
                       std::int32_t* values) {
    Workspace& work = workspace;
    makeBoardPatterns(profile);
    const std::int32_t halfWidth = profile.sampleHalfWidth;
    std::copy_n(isLikeRowZero(profile, y) ? patterns.rowZero : patterns.swapped, 2 * halfWidth,
                values);
    copyLensTables(profile, tables, work);
    const std::int32_t xLast = lastOnDisc(profile, y);
    // on a board of zeros from sums of zeros, the sums are the samples
    std::fill(std::begin(work.columnSums), std::end(work.columnSums), 0);
    std::fill(std::begin(work.zeros), std::end(work.zeros), 0);
    const std::int32_t fallbacks = discSamples(profile, tables, y, xLast, work.zeros + halfWidth,
                                               work);
    for (std::int32_t x = -xLast; x <= xLast; ++x) {
        values[halfWidth + x] = work.columnSums[halfWidth + x];
    }
    return fallbacks;
}

void blendRun(const Profile& profile, std::int32_t firstRSquared, std::int32_t count, double c1,
              double c2, std::int32_t* values, bool* undecided) {
    const BlendConstants blend = blendConstantsOf(profile);
    // the board's values are whole numbers
    BlendJob job{.blend = &blend,
                 .firstRSquared = firstRSquared,
                 .count = count,
                 .c1 = static_cast<std::int32_t>(c1),
                 .c2 = static_cast<std::int32_t>(c2),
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
    copyLensTables(profile, tables, workspace);
    fallbacksOfLastPicture = 0;
    const std::int32_t rows = 2 * profile.sampleHalfHeight / samplesPerSide;
    for (std::int32_t row = 0; row < rows; ++row) {
        fallbacksOfLastPicture += pixelRow(profile, tables, topSampleRow(profile, row), workspace,
                                           pixelValues);
        drawRow(profile, row, pixelValues);
        if (keyAvailable()) return;
    }
}

std::int32_t lastPictureFallbacks() { return fallbacksOfLastPicture; }

const char* vectorTarget() { return vectorKernels().target; }

}  // namespace sphere::fast
