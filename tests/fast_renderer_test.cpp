// The fast renderer against the straightforward scan and shadeSample, which are its reference.
#include "core/fast/fast_renderer.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/fast/vector_kernels.h"
#include "core/renderer.h"
#include "support/built_lens_tables.h"
#include "support/recording_backend.h"

namespace sphere {
namespace {

using testing::recording;
using testing::tablesFor;

struct ProfileCase {
    const char* name;
    const Profile* profile;
};

const ProfileCase bothProfiles[] = {{"sphere640", &sphere640Profile},
                                    {"sphere320", &sphere320Profile}};

// Every squared distance on the disc with every pair of board values the blend can see: the
// fast value equals blendSample's wherever the fast arithmetic decides it.
TEST(FastBlend, EqualsTheExactBlendForEverySquaredDistanceAndBoardPair) {
    constexpr std::int32_t chunk = 4096;
    std::array<std::int32_t, chunk> values{};
    bool undecided[chunk];
    for (const ProfileCase& c : bothProfiles) {
        const Profile& p = *c.profile;
        const double refracted[] = {static_cast<double>(p.checkerDark),
                                    static_cast<double>(p.checkerLight)};
        const double mirrored[] = {0.0, static_cast<double>(p.checkerDark),
                                   static_cast<double>(p.checkerLight)};
        std::int64_t cases = 0, undecidedCases = 0, differences = 0;
        for (const double c1 : refracted) {
            for (const double c2 : mirrored) {
                for (std::int32_t first = 0; first < p.radiusSquared; first += chunk) {
                    const std::int32_t count = std::min(chunk, p.radiusSquared - first);
                    fast::blendRun(p, first, count, c1, c2, values.data(), undecided);
                    for (std::int32_t i = 0; i < count; ++i) {
                        ++cases;
                        if (undecided[i]) {
                            ++undecidedCases;
                        } else if (values[i] != blendSample(p, first + i, c1, c2)) {
                            if (++differences <= 5) {
                                ADD_FAILURE() << c.name << ": r² " << first + i << ", c1 " << c1
                                              << ", c2 " << c2 << ": fast " << values[i];
                            }
                        }
                    }
                }
            }
        }
        EXPECT_EQ(differences, 0) << c.name;
        EXPECT_EQ(cases, 6LL * p.radiusSquared) << c.name;
        EXPECT_LT(undecidedCases, cases / 10000) << c.name << ": the exact path would do the work";
        std::printf("%s: %lld cases, %lld undecided, %lld differ\n", c.name,
                    static_cast<long long>(cases), static_cast<long long>(undecidedCases),
                    static_cast<long long>(differences));
    }
}

// The ties that the 64-bit significand decides are never guessed.
TEST(FastBlend, LeavesTheKnownTiesUndecided) {
    struct Tie {
        const Profile* profile;
        std::int32_t rSquared;
        double c1, c2;
    };
    const Tie ties[] = {
        {&sphere640Profile, 128000, 15, 0},   // sample (−352, −64)
        {&sphere320Profile, 17424, 255, 0},   // sample (0, −132)
        {&sphere320Profile, 148104, 0, 255},  // sample (198, −330)
    };
    for (const Tie& tie : ties) {
        std::int32_t value = 0;
        bool undecided = false;
        fast::blendRun(*tie.profile, tie.rSquared, 1, tie.c1, tie.c2, &value, &undecided);
        EXPECT_TRUE(undecided) << "r² " << tie.rSquared;
    }
}

// Every sample of the disc (−x and −y have the same squares): the lens index from the vector
// root is the integer square root of x² + y², and lanes written past the disc's edge stay inside
// the tables.
TEST(FastLensIndices, AreTheIntegerSquareRootOfEverySampleOnTheDisc) {
    static std::int32_t indices[maxRadius + fast::maxLanes];
    for (const ProfileCase& c : bothProfiles) {
        const Profile& p = *c.profile;
        std::int64_t cases = 0;
        for (std::int16_t y = 0; y < p.radius; ++y) {
            std::int32_t xLast = 0;
            while ((xLast + 1) * (xLast + 1) + y * y < p.radiusSquared) ++xLast;
            std::fill(std::begin(indices), std::end(indices), -1);
            fast::vectorKernels().lensIndices(p.radius, y, xLast, indices);
            for (std::int32_t x = 0; x <= xLast; ++x, ++cases) {
                std::int32_t root = 0;
                while ((root + 1) * (root + 1) <= x * x + y * y) ++root;
                ASSERT_EQ(indices[x], root) << c.name << " (" << x << ", " << y << ")";
            }
            for (std::int32_t x = xLast + 1; x < xLast + fast::maxLanes && indices[x] != -1; ++x) {
                ASSERT_LT(indices[x], p.radius) << c.name << " (" << x << ", " << y << ")";
            }
        }
        std::printf("%s: %lld samples\n", c.name, static_cast<long long>(cases));
    }
}

void expectRowEqualsShadeSample(const Profile& p, std::int16_t y) {
    static std::int32_t values[2 * fast::maxSampleHalfWidth];
    fast::sampleRow(p, tablesFor(p), y, values);
    for (std::int32_t i = 0; i < 2 * p.sampleHalfWidth; ++i) {
        const auto x = static_cast<std::int16_t>(i - p.sampleHalfWidth);
        ASSERT_EQ(values[i], shadeSample(p, tablesFor(p), x, y)) << "(" << x << ", " << y << ")";
    }
}

TEST(FastSampleRow, RowsAtTheDiscsEdgeEqualShadeSample) {
    for (const ProfileCase& c : bothProfiles) {
        const int r = c.profile->radius;
        const int h = c.profile->sampleHalfHeight;
        for (const int y : {-h, -r - 1, -r, -r + 1, -r + 2, -1, 0, 1, r - 2, r - 1, r, h - 1}) {
            SCOPED_TRACE(c.name);
            expectRowEqualsShadeSample(*c.profile, static_cast<std::int16_t>(y));
        }
    }
}

TEST(FastSampleRow, RandomRowsEqualShadeSample) {
    std::mt19937 random(20261223);
    for (const ProfileCase& c : bothProfiles) {
        const std::int16_t h = c.profile->sampleHalfHeight;
        std::uniform_int_distribution<int> row(-h, h - 1);
        for (int i = 0; i < 48; ++i) {
            SCOPED_TRACE(c.name);
            expectRowEqualsShadeSample(*c.profile, static_cast<std::int16_t>(row(random)));
        }
    }
}

// Every sample row of both pictures, every sample: the proof of the lens factors, the scaled
// coordinates, the board and the blend together, where a pixel's average could hide one wrong
// sample.
TEST(FastSampleRow, EverySampleOfBothPicturesEqualsShadeSample) {
    for (const ProfileCase& c : bothProfiles) {
        SCOPED_TRACE(c.name);
        const std::int16_t h = c.profile->sampleHalfHeight;
        for (std::int16_t y = static_cast<std::int16_t>(-h); y < h; ++y) {
            expectRowEqualsShadeSample(*c.profile, y);
            if (HasFatalFailure()) return;
        }
    }
}

// Everything the backend sees, in order: pixels, key tests, text.
using Render = void (*)(const Profile&, const LensTables&);

std::vector<testing::Call> callsOfDrawing(const Profile& p, const LensTables& tables, Render render,
                                          std::vector<testing::KeyPress> keys = {}) {
    testing::resetRecording(p.screenWidth, p.screenHeight, std::move(keys));
    render(p, tables);
    return recording().calls;
}

void expectSameCalls(const std::vector<testing::Call>& fast,
                     const std::vector<testing::Call>& reference) {
    ASSERT_EQ(fast.size(), reference.size());
    for (std::size_t i = 0; i < fast.size(); ++i) {
        ASSERT_TRUE(fast[i].kind == reference[i].kind && fast[i].a == reference[i].a &&
                    fast[i].b == reference[i].b && fast[i].c == reference[i].c)
            << "call " << i << ": fast (" << static_cast<int>(fast[i].kind) << ", " << fast[i].a
            << ", " << fast[i].b << ", " << fast[i].c << "), reference ("
            << static_cast<int>(reference[i].kind) << ", " << reference[i].a << ", "
            << reference[i].b << ", " << reference[i].c << ")";
    }
}

TEST(FastRenderScene, DrawsThePictureOfTheScanPixelForPixelInTheSameOrder) {
    for (const ProfileCase& c : bothProfiles) {
        SCOPED_TRACE(c.name);
        expectSameCalls(callsOfDrawing(*c.profile, tablesFor(*c.profile), fast::renderSceneFast),
                        callsOfDrawing(*c.profile, tablesFor(*c.profile), renderScene));
        std::printf("%s: %d samples left to shadeSample (%s)\n", c.name,
                    fast::lastPictureFallbacks(), fast::vectorTarget());
    }
}

// The processor here runs the best target in every test above; each other target it can run
// (as the render benchmark chooses them) draws both pictures too.
TEST(FastRenderScene, EveryTargetThisProcessorRunsDrawsThePicture) {
    const std::string best = fast::vectorTarget();
    for (const char* target :
         {"AVX3", "AVX2", "SSE4", "SSSE3", "SCALAR", "EMU128", "NEON", "WASM", "WASM_EMU256"}) {
        if (target == best || !fast::useVectorTarget(target)) continue;
        SCOPED_TRACE(target);
        for (const ProfileCase& c : bothProfiles) {
            SCOPED_TRACE(c.name);
            expectSameCalls(
                callsOfDrawing(*c.profile, tablesFor(*c.profile), fast::renderSceneFast),
                callsOfDrawing(*c.profile, tablesFor(*c.profile), renderScene));
            // not "(target)": the emulated processors' tests look for their best target so
            std::printf("%s: %d samples left to shadeSample, also with %s\n", c.name,
                        fast::lastPictureFallbacks(), fast::vectorTarget());
        }
    }
    EXPECT_TRUE(fast::useVectorTarget(best.c_str()));
}

TEST(FastRenderScene, AKeyStopsItAfterTheSameRowAsTheScan) {
    for (const std::int32_t rowsBeforeKey : {0, 1, 57, 199}) {
        SCOPED_TRACE("key after row " + std::to_string(rowsBeforeKey));
        const std::vector<testing::KeyPress> keys = {{rowsBeforeKey, 'a'}};
        const LensTables& tables = tablesFor(sphere320Profile);
        const auto expected = callsOfDrawing(sphere320Profile, tables, renderScene, keys);
        expectSameCalls(callsOfDrawing(sphere320Profile, tables, fast::renderSceneFast, keys),
                        expected);
        EXPECT_EQ(recording().typeAhead.size(), 1u) << "the key stays unread";
    }
}

TEST(FastRenderScene, RingsTheBellWhereTheScanDoes) {
    Profile loud = sphere320Profile;  // a board of 300 and 0: pixel values above 255
    loud.checkerLight = 300;
    LensTables tables{};
    buildLensTables(loud, tables);
    const auto expected = callsOfDrawing(loud, tables, renderScene);
    const std::string expectedOutput = recording().output;
    EXPECT_NE(expectedOutput, "");
    expectSameCalls(callsOfDrawing(loud, tables, fast::renderSceneFast), expected);
    EXPECT_EQ(recording().output, expectedOutput);
}

// The threads of this process, as the kernel lists them.
std::int32_t threadsOfThisProcess() {
    std::int32_t threads = 0;
    for ([[maybe_unused]] const auto& task :
         std::filesystem::directory_iterator("/proc/self/task")) {
        ++threads;
    }
    return threads;
}

std::int32_t mostThreadsWhileDrawing = 0;

void countThreadsAtEachRow(std::int16_t column, std::int16_t) {
    if (column != 0) return;
    mostThreadsWhileDrawing = std::max(mostThreadsWhileDrawing, threadsOfThisProcess());
}

// Every row is computed and drawn on the calling thread: while a picture is drawn, the process
// has no thread but those it had before (the main one, and a sanitizer's or an emulator's own).
TEST(FastRenderScene, DrawsOnTheCallingThreadAlone) {
    if (!std::filesystem::is_directory("/proc/self/task")) GTEST_SKIP() << "needs /proc";
    for (const ProfileCase& c : bothProfiles) {
        SCOPED_TRACE(c.name);
        const std::int32_t before = threadsOfThisProcess();
        testing::resetRecording(c.profile->screenWidth, c.profile->screenHeight);
        mostThreadsWhileDrawing = 0;
        recording().onPutPixel = countThreadsAtEachRow;
        fast::renderSceneFast(*c.profile, tablesFor(*c.profile));
        recording().onPutPixel = nullptr;
        EXPECT_EQ(mostThreadsWhileDrawing, before);
        EXPECT_EQ(testing::countCalls(testing::CallKind::PutPixel),
                  static_cast<std::size_t>(c.profile->screenWidth) * c.profile->screenHeight);
    }
}

}  // namespace
}  // namespace sphere
