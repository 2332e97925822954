#pragma once
// The supersampled scan: 4 × 4 samples a pixel, each pixel drawn as soon as it is known.
#include <cstdint>

#include "core/lens_tables.h"
#include "core/profile.h"

namespace sphere {

inline constexpr std::int16_t samplesPerSide = 4;  // samples per pixel side

// Draws the picture row by row from the top; returns early, leaving the key unread, when a key
// is waiting after a finished row. Two definitions, chosen when linking: the straightforward
// scan of render_scene.cpp (the DOS programs, and the tests' reference) and the fast one of
// core/fast/, which draws the same pixels in the same order.
void renderScene(const Profile& profile, const LensTables& tables);

// The value of the sample at (x, y), in sample units from the sphere's centre.
std::int16_t shadeSample(const Profile& profile, const LensTables& tables, std::int16_t x,
                         std::int16_t y);

// The value of a sample on the disc at squared distance rSquared whose refracted value is c1
// and mirrored value c2, by the Profile's blend rule.
std::int16_t blendSample(const Profile& profile, std::int32_t rSquared, double c1, double c2);

// The board under the sphere. Each texture coordinate is divided by boardScale, truncating
// toward zero in 16-bit arithmetic, and its axis's offset is added; a square is light where
// boardLightBit of the two results' XOR is set. The fast renderer's vector kernels use the same
// names.
inline constexpr std::int16_t boardScale = 4;
inline constexpr std::int16_t boardOffsetU = 10;
inline constexpr std::int16_t boardOffsetV = 15;
inline constexpr std::uint16_t boardLightBit = 0x40;

// The board's value at texture coordinates (u, v): checkerDark or checkerLight.
std::int16_t checker(const Profile& profile, std::int16_t u, std::int16_t v);

}  // namespace sphere
