#include "core/renderer.h"

#include "core/extended_precision.h"
#include "core/renderer_with.h"

namespace sphere {

std::int16_t checker(const Profile& profile, std::int16_t u, std::int16_t v) {
    const auto a = static_cast<std::int16_t>(u / 4 + 10);
    const auto b = static_cast<std::int16_t>(v / 4 + 15);
    const bool light = (static_cast<std::uint16_t>(a ^ b) & 0x40) != 0;
    return light ? profile.checkerLight : profile.checkerDark;
}

std::int16_t shadeSample(const Profile& profile, const LensTables& tables, std::int16_t x,
                         std::int16_t y) {
    return shadeSampleWith<Extended>(profile, tables, x, y);
}

void renderScene(const Profile& profile, const LensTables& tables) {
    renderSceneWith<Extended>(profile, tables);
}

}  // namespace sphere
