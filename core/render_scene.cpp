#include "core/renderer.h"

#include "platform/console.h"
#include "platform/video.h"

namespace sphere {

namespace {

constexpr std::int16_t samplesPerPixel = samplesPerSide * samplesPerSide;

}  // namespace

void renderScene(const Profile& profile, const LensTables& tables) {
    for (std::int16_t y = -profile.sampleHalfHeight; y < profile.sampleHalfHeight;
         y += samplesPerSide) {
        for (std::int16_t x = -profile.sampleHalfWidth; x < profile.sampleHalfWidth;
             x += samplesPerSide) {
            std::int16_t pixelSum = 0;
            for (std::int16_t sx = x; sx < x + samplesPerSide; ++sx) {
                for (std::int16_t sy = y; sy < y + samplesPerSide; ++sy) {
                    pixelSum = static_cast<std::int16_t>(pixelSum +
                                                         shadeSample(profile, tables, sx, sy));
                }
            }
            const auto pixelValue = static_cast<std::int16_t>(pixelSum / samplesPerPixel);
            if (profile.rangeGuard && (pixelValue < 0 || pixelValue > 255)) writeText("\a");
            const std::int32_t column = (std::int32_t{x} + profile.sampleHalfWidth) / samplesPerSide;
            const std::int32_t row = (std::int32_t{y} + profile.sampleHalfHeight) / samplesPerSide;
            putPixel(static_cast<std::int16_t>(column), static_cast<std::int16_t>(row), pixelValue);
        }
        if (keyAvailable()) return;
    }
}

}  // namespace sphere
