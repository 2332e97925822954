#pragma once
// Everything in which sphere640 and sphere320 differ, as one constant record each.
#include <algorithm>
#include <cstdint>
#include <iterator>

#include "core/bit_cast.h"
#include "platform/palette.h"

namespace sphere {

enum class BlendRule : std::uint8_t {
    LinearMix,    // value = (c2 − c1)·t + c1, t = r²/mixDivisor + mixBase
    WeightedSum,  // value = c1·w1 + c2·w2
};

struct Profile {
    std::uint8_t videoMode;         // BIOS mode set at start
    std::int16_t screenWidth;       // pixels per row
    std::int16_t screenHeight;      // rows
    std::int16_t sampleHalfWidth;   // samples from −half (inclusive) to +half (exclusive) in x
    std::int16_t sampleHalfHeight;  // the same in y
    std::int16_t radius;            // sphere radius in samples; entries per lens table
    std::int32_t radiusSquared;     // a sample lies on the disc when x² + y² is below it
    float inverseIndex;             // refractive index outside the sphere over that inside
    std::int16_t checkerDark;       // sample value of one kind of board square
    std::int16_t checkerLight;      // sample value of the other kind
    BlendRule blendRule;            // how refracted and mirrored colour are mixed
    double mixDivisor;              // divides r² in the blend rule
    double mixBase;                 // LinearMix: mirror weight at the centre
    double transmitGain;            // WeightedSum: gain of the refracted colour
    double mirrorOffset;            // WeightedSum: offset of the mirror weight
    double mirrorGain;              // WeightedSum: gain of the mirrored colour
    bool rangeGuard;                // ring the bell for a pixel value outside 0–255
    Palette palette;                // loaded into the DAC at start
    bool startLine;                 // write "refrac = %d" before the lens tables are filled
};

inline constexpr Profile sphere640Profile{
    .videoMode = 0x12,
    .screenWidth = 640,
    .screenHeight = 480,
    .sampleHalfWidth = 1280,
    .sampleHalfHeight = 960,
    .radius = 800,
    .radiusSquared = 640000,
    .inverseIndex = bit_cast<float>(std::uint32_t{0x3F36DB6E}),  // binary32 nearest 1/1.4
    .checkerDark = 3,
    .checkerLight = 15,
    .blendRule = BlendRule::LinearMix,
    .mixDivisor = 1280000.0,
    .mixBase = 0.1,
    .transmitGain = 0.0,  // unused by LinearMix
    .mirrorOffset = 0.0,  // unused by LinearMix
    .mirrorGain = 0.0,    // unused by LinearMix
    .rangeGuard = false,
    .palette = Palette::RedRamp64,
    .startLine = true,
};

inline constexpr Profile sphere320Profile{
    .videoMode = 0x13,
    .screenWidth = 320,
    .screenHeight = 200,
    .sampleHalfWidth = 640,
    .sampleHalfHeight = 400,
    .radius = 396,
    .radiusSquared = 156816,
    .inverseIndex = bit_cast<float>(std::uint32_t{0x3F2AAAAB}),  // binary32 nearest 1/1.5
    .checkerDark = 0,
    .checkerLight = 255,
    .blendRule = BlendRule::WeightedSum,
    .mixDivisor = 156816.0,
    .mixBase = 0.0,  // unused by WeightedSum
    .transmitGain = 0.9,
    .mirrorOffset = 0.5,
    .mirrorGain = 1.5,
    .rangeGuard = true,
    .palette = Palette::GreyRamp256,
    .startLine = false,
};

// The largest radius of any Profile: the static lens tables are this long.
inline constexpr std::int16_t maxRadius = 800;

// What the lens tables, the renderer and the screen take for granted of every Profile, checked
// as the program compiles.
inline constexpr const Profile* everyProfile[] = {&sphere640Profile, &sphere320Profile};

constexpr bool holdsForEveryProfile(bool (*holds)(const Profile&)) {
    return std::all_of(std::begin(everyProfile), std::end(everyProfile),
                       [holds](const Profile* p) { return holds(*p); });
}

static_assert(holdsForEveryProfile([](const Profile& p) {
                  return p.screenWidth == 2 * p.sampleHalfWidth / 4 &&
                         p.screenHeight == 2 * p.sampleHalfHeight / 4;
              }),
              "every pixel covers 4 x 4 samples of the sample field");
static_assert(holdsForEveryProfile([](const Profile& p) {
                  return p.radiusSquared == std::int32_t{p.radius} * p.radius &&
                         p.radius < p.sampleHalfHeight && p.sampleHalfHeight <= p.sampleHalfWidth &&
                         p.radius <= maxRadius;
              }),
              "the disc lies inside the sample field, and its lens tables inside theirs");
static_assert(holdsForEveryProfile([](const Profile& p) {
                  return p.mixDivisor == (p.blendRule == BlendRule::LinearMix
                                              ? 2.0 * p.radiusSquared
                                              : 1.0 * p.radiusSquared);
              }),
              "the mix divisor is the one the blend rule is made for");
static_assert(holdsForEveryProfile([](const Profile& p) {
                  const int largest = p.videoMode == 0x12 ? 15 : 255;
                  return p.checkerDark >= 0 && p.checkerDark <= largest && p.checkerLight >= 0 &&
                         p.checkerLight <= largest;
              }),
              "the board's values are colour indices of the mode");

}  // namespace sphere
