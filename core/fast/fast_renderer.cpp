#include "core/fast/fast_renderer.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <system_error>
#include <thread>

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

// What computing one sample row needs besides the tables: one per thread that computes rows.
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
std::int32_t pixelRow(const Profile& profile, const LensTables& tables, std::int16_t y,
                      std::int32_t mirrorFrom, Workspace& work, std::int16_t* pixelValues) {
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
    static Workspace work;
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

// Pixel rows computed ahead into a ring of slots by the worker threads and by the drawing
// thread while it waits, and drawn in order by the drawing thread. Rows are claimed in order;
// row r may be claimed once row r − ringRows has been drawn, and is drawn once its slot says it
// is ready.
constexpr std::int32_t ringRows = 64;
constexpr std::int32_t maxWorkers = 4;

struct PixelRowSlot {
    std::atomic<std::int32_t> ready{-1};  // the row whose values the slot holds
    std::int32_t fallbacks = 0;
    std::int16_t values[maxRowLength / samplesPerSide];
};

PixelRowSlot ring[ringRows];
std::atomic<std::int32_t> rowsClaimed{0};
std::atomic<std::int32_t> rowsDrawn{0};  // by the drawing thread; waiting workers watch it
std::atomic<bool> drawingStopped{false};
Workspace workspaces[maxWorkers + 1];  // [0]: the drawing thread's
// Static, so that the end of the process can stop and join them: the key test after a row may
// end the program from inside the drawing.
std::thread workers[maxWorkers];
std::int32_t mirrorFromOfPicture = 0;  // firstMirrorIndex, set before the workers start

std::int16_t topSampleRow(const Profile& profile, std::int32_t row) {
    return static_cast<std::int16_t>(row * samplesPerSide - profile.sampleHalfHeight);
}

// The next row to compute; −1 when none is left or the drawing has stopped, and, unless
// waitForRoom, also when the ring is full.
std::int32_t claimRow(std::int32_t rows, bool waitForRoom) {
    for (;;) {
        if (drawingStopped.load(std::memory_order_acquire)) return -1;
        std::int32_t row = rowsClaimed.load(std::memory_order_acquire);
        if (row >= rows) return -1;
        const std::int32_t drawn = rowsDrawn.load(std::memory_order_acquire);
        if (row >= drawn + ringRows) {
            if (!waitForRoom) return -1;
            rowsDrawn.wait(drawn, std::memory_order_acquire);
            continue;
        }
        if (rowsClaimed.compare_exchange_weak(row, row + 1, std::memory_order_acq_rel)) return row;
    }
}

void computeRow(const Profile& profile, const LensTables& tables, std::int32_t row,
                Workspace& work) {
    PixelRowSlot& slot = ring[row % ringRows];
    slot.fallbacks = pixelRow(profile, tables, topSampleRow(profile, row), mirrorFromOfPicture,
                              work, slot.values);
    slot.ready.store(row, std::memory_order_release);
    slot.ready.notify_one();
}

void computeRows(const Profile& profile, const LensTables& tables, Workspace& work) {
    const std::int32_t rows = 2 * profile.sampleHalfHeight / samplesPerSide;
    for (std::int32_t row = claimRow(rows, true); row >= 0; row = claimRow(rows, true)) {
        computeRow(profile, tables, row, work);
    }
}

// Stops the workers at the next row and waits for them to end.
void joinWorkers() {
    drawingStopped.store(true, std::memory_order_release);
    rowsDrawn.fetch_add(ringRows, std::memory_order_acq_rel);  // wakes those waiting for room
    rowsDrawn.notify_all();
    for (std::thread& worker : workers) {
        if (worker.joinable()) worker.join();
    }
}

// putPixel for each pixel of the row in order, with the bell under rangeGuard before it.
void drawRow(const Profile& profile, std::int32_t row, const std::int16_t* pixelValues) {
    const std::int32_t columns = 2 * profile.sampleHalfWidth / samplesPerSide;
    const bool rangeGuard = profile.rangeGuard;  // read once: putPixel may touch any memory
    for (std::int32_t column = 0; column < columns; ++column) {
        const std::int16_t pixelValue = pixelValues[column];
        if (rangeGuard && (pixelValue < 0 || pixelValue > 255)) writeText("\a");
        putPixel(static_cast<std::int16_t>(column), static_cast<std::int16_t>(row), pixelValue);
    }
}

}  // namespace

std::int32_t defaultWorkerThreads() {
    const auto processors = static_cast<std::int32_t>(std::thread::hardware_concurrency());
    return std::clamp(processors - 1, 0, maxWorkers);
}

void renderSceneFast(const Profile& profile, const LensTables& tables) {
    renderSceneFast(profile, tables, defaultWorkerThreads());
}

void renderSceneFast(const Profile& profile, const LensTables& tables, std::int32_t workerThreads) {
    makeBoardPatterns(profile);
    vectorKernels();
    mirrorFromOfPicture = firstMirrorIndex(profile, tables);
    fallbacksOfLastPicture = 0;
    for (PixelRowSlot& slot : ring) slot.ready.store(-1, std::memory_order_relaxed);
    rowsClaimed.store(0, std::memory_order_relaxed);
    rowsDrawn.store(0, std::memory_order_relaxed);
    drawingStopped.store(false, std::memory_order_relaxed);

    workerThreads = std::clamp(workerThreads, 0, maxWorkers);
    static const bool joinedAtExit = std::atexit(joinWorkers) == 0;
    static_cast<void>(joinedAtExit);
    for (std::int32_t j = 0; j < workerThreads; ++j) {
        try {
            workers[j] = std::thread(computeRows, std::cref(profile), std::cref(tables),
                                     std::ref(workspaces[j + 1]));
        } catch (const std::system_error&) {
            break;  // no more threads (a process limit): those started and this one draw
        }
    }
    const std::int32_t rows = 2 * profile.sampleHalfHeight / samplesPerSide;
    for (std::int32_t row = 0; row < rows; ++row) {
        PixelRowSlot& slot = ring[row % ringRows];
        for (std::int32_t ready = slot.ready.load(std::memory_order_acquire); ready != row;
             ready = slot.ready.load(std::memory_order_acquire)) {
            const std::int32_t spare = claimRow(rows, false);
            if (spare >= 0) {
                computeRow(profile, tables, spare, workspaces[0]);
            } else {
                slot.ready.wait(ready, std::memory_order_acquire);
            }
        }
        fallbacksOfLastPicture += slot.fallbacks;
        drawRow(profile, row, slot.values);
        const bool stop = keyAvailable();
        if (stop) drawingStopped.store(true, std::memory_order_release);
        rowsDrawn.store(row + 1, std::memory_order_release);
        rowsDrawn.notify_all();
        if (stop) break;
    }
    joinWorkers();
}

std::int32_t lastPictureFallbacks() { return fallbacksOfLastPicture; }

const char* vectorTarget() { return vectorKernels().target; }

}  // namespace sphere::fast
