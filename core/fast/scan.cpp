// renderScene for the hosts with the fast renderer: the same pixels as the straightforward scan.
#include "core/fast/fast_renderer.h"
#include "core/renderer.h"

namespace sphere {

void renderScene(const Profile& profile, const LensTables& tables) {
    fast::renderSceneFast(profile, tables);
}

}  // namespace sphere
