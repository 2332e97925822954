#pragma once
// A faster way to the picture of renderScene's straightforward scan (core/render_scene.cpp),
// which stays the definition: the same putPixel calls, with each sample row computed on the
// vector unit the processor has. Each sample value equals shadeSample's: the board and the blend
// take their constants from the same names (core/renderer.h and the Profile), and where the
// vector arithmetic cannot decide a value, the sample is evaluated by shadeSample itself. The
// tests prove the blend and the lens indices equal to the scan's for every squared distance on
// the disc and compare whole pictures call for call.
#include <cstdint>

#include "core/lens_tables.h"
#include "core/profile.h"

namespace sphere::fast {

inline constexpr std::int16_t maxSampleHalfWidth = 1280;  // the widest sample field of any Profile
static_assert(sphere640Profile.sampleHalfWidth <= maxSampleHalfWidth &&
              sphere320Profile.sampleHalfWidth <= maxSampleHalfWidth);

// renderScene's observable behaviour: the same putPixel calls in the same order, the bell
// under rangeGuard, the key test after every row and the early stop. Each pixel row is computed
// and drawn in turn on the calling thread.
void renderSceneFast(const Profile& profile, const LensTables& tables);

// The sample values of sample row y, x from −sampleHalfWidth to sampleHalfWidth − 1, into
// values[0 .. 2·sampleHalfWidth). Returns how many of them shadeSample gave because the vector
// arithmetic left them undecided.
std::int32_t sampleRow(const Profile& profile, const LensTables& tables, std::int16_t y,
                       std::int32_t* values);

// The blend by the vector arithmetic for the squared distances first … first + count − 1 with
// refracted value c1 and mirrored value c2: each value, and whether it is undecided (then the
// value must not be used; sampleRow asks shadeSample).
void blendRun(const Profile& profile, std::int32_t firstRSquared, std::int32_t count, double c1,
              double c2, std::int32_t* values, bool* undecided);

// Samples of the last picture that renderSceneFast handed to shadeSample.
std::int32_t lastPictureFallbacks();

// The vector target chosen for this processor when the first row was computed, such as "AVX2".
const char* vectorTarget();

}  // namespace sphere::fast
