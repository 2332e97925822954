// renderScene, the straightforward scan: the definition, kept by the DOS programs and the
// tests' reference.
#include "core/extended_precision.h"
#include "core/renderer.h"
#include "core/renderer_with.h"

namespace sphere {

void renderScene(const Profile& profile, const LensTables& tables) {
    renderSceneWith<Extended>(profile, tables);
}

}  // namespace sphere
