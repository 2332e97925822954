#pragma once
// Refraction and mirror factors for every whole distance from the sphere's centre.
#include <array>
#include <cstdint>

#include "core/profile.h"

namespace sphere {

struct LensTables {
    std::array<float, maxRadius> refracTable;  // entry i: refraction factor at distance i
    std::array<float, maxRadius> mirrorTable;  // entry i: mirror factor, +0.0 where none is seen
};

inline constexpr std::int32_t planeDistance = 1;              // board behind the centre, in radii
inline constexpr std::uint32_t smallRadiusBits = 0x358637BD;  // binary32 nearest 1e-6
inline constexpr double mirrorThreshold = 0.5;  // mirror image only where r² is above it

// The number the start line shows: where refracTable lies in the 16-bit data layout of the
// DOS program. A Linux process shows the same fixed number rather than its own addresses.
inline constexpr std::int16_t startLineNumber = 1962;

// Fills entries 0 to radius − 1 of both tables; first writes the start line if the Profile
// asks for it.
void buildLensTables(const Profile& profile, LensTables& tables);

}  // namespace sphere
