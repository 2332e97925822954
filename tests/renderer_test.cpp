/*
 * Pins the drawing to known values at three levels: single samples, the checkerboard under them,
 * and whole pictures sent to the recording backend. shadeSample and checker are called directly,
 * while renderScene draws into a log that the tests then read as pixels, calls and text. That log
 * is shared, so it must be reset before each drawing and read before the next. Many expected
 * values sit where a last-bit difference in rounding changes the result, so a change in the
 * arithmetic shows up here first.
 */
#include "core/renderer.h"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <map>
#include <numeric>

#include <gtest/gtest.h>

#include "support/built_lens_tables.h"
#include "support/recording_backend.h"

namespace sphere {
namespace {

using testing::CallKind;
using testing::pixelAt;
using testing::recording;
using testing::tablesFor;

// Coordinates are in samples from the centre of the disc, not in pixels.
struct SampleCase {
    const char* what;
    const Profile* profile;
    std::int16_t x, y;
    std::int16_t value;
};

// The circle itself is already outside the lens: with radius 800, x = 799 uses the last lens index
// and gives 10, while x = 800 gives the board's 15. The point (480, 640) is also exactly on it, as
// 480² + 640² = 800².
const SampleCase listedSamples[] = {
    {"centre", &sphere640Profile, 0, 0, 2},
    {"on the circle, right", &sphere640Profile, 800, 0, 15},
    {"on the circle, left", &sphere640Profile, -800, 0, 15},
    {"on the circle, below", &sphere640Profile, 480, 640, 3},
    {"last lens index", &sphere640Profile, 799, 0, 10},
    {"tie decided by the 64-bit significand", &sphere640Profile, -352, -64, 11},
    {"centre", &sphere320Profile, 0, 0, 0},
    {"on the circle", &sphere320Profile, 396, 0, 255},
    {"last lens index", &sphere320Profile, 395, 0, 189},
    {"tie decided by the 64-bit significand, refracted", &sphere320Profile, 0, -132, 204},
    {"tie decided by the 64-bit significand, mirrored", &sphere320Profile, 198, -330, 169},
    {"mirrored coordinate cut to 16 bits", &sphere320Profile, -267, -93, 116},
};

TEST(ShadeSample, ListedSamplesHaveTheirValues) {
    for (const SampleCase& c : listedSamples) {
        EXPECT_EQ(shadeSample(*c.profile, tablesFor(*c.profile), c.x, c.y), c.value)
            << c.what << ": (" << c.x << ", " << c.y << ") with radius " << c.profile->radius;
    }
}

TEST(ShadeSample, AllSixteenSamplesAtTheTieOfSphere640) {
    // r² = 128000, t = 0.2: a light refracted value gives (0 − 15)·t + 15 just below 12, a
    // dark one (0 − 3)·t + 3 = 2.4
    std::map<int, int> values;
    // 358² = 128164 is just over 128000, so these bounds take in every point at that distance.
    for (std::int16_t x = -358; x <= 358; ++x) {
        for (std::int16_t y = -358; y <= 358; ++y) {
            // Summed in 32 bits, since 128000 does not fit in 16.
            if (std::int32_t{x} * x + std::int32_t{y} * y != 128000) continue;
            ++values[shadeSample(sphere640Profile, tablesFor(sphere640Profile), x, y)];
        }
    }
    // Values are truncated, so 2.4 gives 2 and just below 12 gives 11; a 12 here would mean the
    // sum had been rounded up. Comparing the whole map also fixes the number of points, 6 + 10 =
    // 16.
    EXPECT_EQ(values, (std::map<int, int>{{2, 6}, {11, 10}}));
}

// Two neighbouring coordinates with an edge between them.
struct CheckerEdge {
    std::int16_t lastOfOne, firstOfOther;  // along u with v = 0, or along v with u = 0
    bool alongU;
};

TEST(Checker, SquareEdgesFallWhereTruncatingDivisionPutsThem) {
    // clang-format off
    const CheckerEdge edges[] = {
        {215, 216, true}, {471, 472, true}, {-44, -43, true}, {-300, -299, true},
        {195, 196, false}, {451, 452, false}, {-64, -63, false}, {-320, -319, false},
    };
    // clang-format on
    for (const CheckerEdge& e : edges) {
        const auto at = [&](std::int16_t t) {
            return e.alongU ? checker(sphere640Profile, t, 0) : checker(sphere640Profile, 0, t);
        };
        // Only a change of colour is asked for here; which side is dark is settled by the next
        // test.
        EXPECT_NE(at(e.lastOfOne), at(e.firstOfOther)) << e.lastOfOne << " | " << e.firstOfOther;
    }
}

TEST(Checker, TheCentreSquareIsDarkAnd259UnitsWide) {
    for (const Profile* p : {&sphere640Profile, &sphere320Profile}) {
        // From -43 to 215 is 259 units, whereas the edges at 216 and 472 are 256 apart. The limits
        // are the same for both Profiles, whatever their radius.
        for (std::int16_t u = -43; u <= 215; ++u) ASSERT_EQ(checker(*p, u, 0), p->checkerDark) << u;
        for (std::int16_t v = -63; v <= 195; ++v) ASSERT_EQ(checker(*p, 0, v), p->checkerDark) << v;
        EXPECT_EQ(checker(*p, -44, 0), p->checkerLight);
        EXPECT_EQ(checker(*p, 216, 0), p->checkerLight);
        EXPECT_EQ(checker(*p, 0, -64), p->checkerLight);
        EXPECT_EQ(checker(*p, 0, 196), p->checkerLight);
    }
}

// The whole picture of each Profile, drawn once with no key pressed.
class WholePicture : public ::testing::Test {
protected:
    // Without scripted keys nothing stops the drawing early, so every row is there to be checked.
    static void draw(const Profile& profile) {
        const LensTables& tables = tablesFor(profile);
        testing::resetRecording(profile.screenWidth, profile.screenHeight);
        renderScene(profile, tables);
    }

    // A pixel never drawn holds -1 and is counted under that key, so it shows in the map's size
    // and in its first key.
    static std::map<int, int> histogram() {
        std::map<int, int> counts;
        for (const std::int16_t value : recording().pixels) ++counts[value];
        return counts;
    }

    // Both ends are included. A run of one column is a pixel across a square's edge, the truncated
    // mean of its samples: one sample column of 15 beside three of 3 gives (15 + 3·3) / 4 = 6, and
    // one of 255 beside three of 0 gives 63.
    struct Run {
        int first, last;  // columns
        std::int16_t value;
    };

    // Each run of top-row pixels has its value.
    static void expectTopRow(std::initializer_list<Run> runs) {
        // Columns outside the runs are not checked: the list for sphere640 says nothing of 118 to
        // 309.
        for (const Run& run : runs) {
            for (int column = run.first; column <= run.last; ++column) {
                EXPECT_EQ(pixelAt(static_cast<std::int16_t>(column), 0), run.value)
                    << "column " << column;
            }
        }
    }
};

TEST_F(WholePicture, Sphere640HasItsKnownHistogramAndSum) {
    draw(sphere640Profile);
    // clang-format off
    const std::array<int, 16> expected = {0,    2524,  26561, 97289, 5406,  5752,  4972, 3282,
                                          7874, 8537, 10598, 12887, 15839, 7288, 1980, 96411};
    // clang-format on
    const std::map<int, int> counts = histogram();
    for (int value = 0; value < 16; ++value) {
        // Colour 0 does not occur and has no key in the map, so at() alone would throw; it is also
        // why 15 keys are expected below, not 16.
        EXPECT_EQ(counts.contains(value) ? counts.at(value) : 0, expected[value])
            << "value " << value;
    }
    EXPECT_EQ(counts.size(), 15u);  // no other value, and none undrawn
    const auto& pixels = recording().pixels;
    // The sum is formed in the type of the initial value, hence 0L.
    EXPECT_EQ(std::accumulate(pixels.begin(), pixels.end(), 0L), 2596962L);

    EXPECT_EQ(pixelAt(320, 240), 2);
    EXPECT_EQ(pixelAt(319, 239), 2);
    // 191 / 16 is cut to 11, but a sum only one higher, 192, would give 12.
    EXPECT_EQ(pixelAt(232, 224), 11);  // pixel sum 191: ten samples at the tie
    // clang-format off
    expectTopRow({{0, 52, 15}, {53, 53, 6}, {54, 116, 3}, {117, 117, 12},  // one sample column of 3
                  {310, 373, 3}, {374, 437, 15}});
    // clang-format on
    EXPECT_EQ(recording().output, "");
}

TEST_F(WholePicture, Sphere320HasItsKnownFigures) {
    draw(sphere320Profile);
    const std::map<int, int> counts = histogram();
    EXPECT_EQ(counts.size(), 236u);
    EXPECT_EQ(counts.at(0), 25943);
    EXPECT_EQ(counts.at(255), 16603);
    EXPECT_EQ(counts.begin()->first, 0);  // every pixel drawn, none below 0
    EXPECT_EQ(counts.rbegin()->first, 255);
    const auto& pixels = recording().pixels;
    EXPECT_EQ(std::accumulate(pixels.begin(), pixels.end(), 0L), 6707726L);

    EXPECT_EQ(pixelAt(160, 100), 0);
    EXPECT_EQ(pixelAt(93, 76), 114);  // decided by the 16-bit cut
    // clang-format off
    expectTopRow({{0, 20, 255}, {21, 21, 63}, {22, 84, 0}, {85, 85, 191}, {86, 148, 255},
                  {149, 149, 63}, {150, 213, 0}, {214, 277, 255}, {278, 319, 0}});
    // clang-format on
    EXPECT_EQ(recording().output, "");  // the range guard never rings
}

TEST_F(WholePicture, PixelsGoOutInScanOrderWithAKeyTestAfterEveryRow) {
    draw(sphere320Profile);
    std::int32_t expectedColumn = 0, expectedRow = 0;
    // Replays the log: each pixel must be the next in its row, and anything else must be the key
    // test that closes a full row of 320.
    for (const testing::Call& call : recording().calls) {
        if (call.kind == CallKind::PutPixel) {
            ASSERT_EQ(call.a, expectedColumn);
            ASSERT_EQ(call.b, expectedRow);
            ++expectedColumn;
        } else {
            ASSERT_EQ(call.kind, CallKind::KeyAvailable);
            ASSERT_EQ(expectedColumn, 320) << "key test in the middle of row " << expectedRow;
            expectedColumn = 0;
            ++expectedRow;
        }
    }
    EXPECT_EQ(expectedRow, 200);
    // Zero only if the last row had its key test too and no pixel came after it.
    EXPECT_EQ(expectedColumn, 0);
}

TEST(RenderScene, AKeyStopsTheDrawingAfterTheRowInProgressAndStaysUnread) {
    // The key is seen by the test after the next row, so 0 still draws one row, and 199 draws all
    // 200.
    for (const std::int32_t rowsBeforeKey : {0, 1, 57, 199}) {
        const LensTables& tables = tablesFor(sphere320Profile);
        testing::resetRecording(320, 200, {{rowsBeforeKey, 'a'}});
        renderScene(sphere320Profile, tables);
        const std::int32_t rowsDrawn = rowsBeforeKey + 1;
        EXPECT_EQ(testing::countCalls(CallKind::PutPixel), 320u * rowsDrawn) << rowsBeforeKey;
        EXPECT_EQ(testing::countCalls(CallKind::KeyAvailable), static_cast<std::size_t>(rowsDrawn));
        // With all 200 rows drawn there is no next row to look at.
        if (rowsDrawn < 200) {
            EXPECT_EQ(pixelAt(0, static_cast<std::int16_t>(rowsDrawn)), -1);
        }
        // The drawing only tests for the key; reading it is left to the caller, which tells Escape
        // from other keys by its code.
        EXPECT_EQ(recording().typeAhead.size(), 1u);
        EXPECT_EQ(testing::countCalls(CallKind::ReadKey), 0u);
    }
}

TEST(RenderScene, RangeGuardRingsTheBellAndStillDrawsTheLowEightBits) {
    // a board of 300 and 0 gives pixel values above 255 wherever the plain board shows
    Profile loud = sphere320Profile;
    // All samples of a plain light pixel are then 300, and so is their mean.
    loud.checkerLight = 300;
    LensTables tables{};
    buildLensTables(loud, tables);
    testing::resetRecording(320, 200);
    renderScene(loud, tables);
    EXPECT_EQ(pixelAt(0, 0), 300);  // the adapter keeps its low 8 bits, 44
    // The output must be bells and nothing else, one for each pixel above 255.
    const std::size_t bells = recording().output.size();
    EXPECT_EQ(recording().output, std::string(bells, '\a'));
    EXPECT_EQ(bells, static_cast<std::size_t>(
                         std::count_if(recording().pixels.begin(), recording().pixels.end(),
                                       [](std::int16_t v) { return v > 255; })));
    // Without this, a picture with no value out of range would pass with both counts at zero.
    EXPECT_GT(bells, 0u);

    // The same tables and board again: the reset empties the output, so a bell found now would
    // come from this drawing.
    loud.rangeGuard = false;
    testing::resetRecording(320, 200);
    renderScene(loud, tables);
    EXPECT_EQ(recording().output, "");
}

}  // namespace
}  // namespace sphere
