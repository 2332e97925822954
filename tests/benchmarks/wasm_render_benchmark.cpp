// The fast renderer against the straightforward scan in WebAssembly, on one thread, as the web
// page's module runs them: each whole picture drawn into the emulated adapter, 20 pictures to
// warm the engine up, then the median of 101 fast pictures and of 9 scans, and their ratio (the
// machine's speed cancels out of it). Built by the web build, run by Node.js:
//   node build/web/tests/web/wasm_render_benchmark.js [fast]
// "fast" leaves the scan out (the ratio is then meaningless), for a profile of the fast one.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/fast/fast_renderer.h"
#include "core/lens_tables.h"
#include "core/profile.h"
#include "core/renderer.h"
#include "platform/adapter/adapter.h"
#include "platform/console.h"
#include "platform/text_format.h"

namespace sphere {

// the services the pictures use besides the adapter's: no key is ever waiting, no text shown
bool keyAvailable() { return false; }
void writeStandardOutput(const char* /*text*/, std::size_t /*length*/) {}

}  // namespace sphere

namespace {

template <class Draw>
double medianMilliseconds(int warmUps, int runs, Draw draw) {
    for (int i = 0; i < warmUps; ++i) draw();
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        draw();
        const std::chrono::duration<double, std::milli> time = std::chrono::steady_clock::now() -
                                                               start;
        times.push_back(time.count());
    }
    std::nth_element(times.begin(), times.begin() + runs / 2, times.end());
    return times[static_cast<std::size_t>(runs / 2)];
}

}  // namespace

int main(int argc, char** argv) {
    using namespace sphere;
    const bool fastOnly = argc > 1 && std::strcmp(argv[1], "fast") == 0;
    static LensTables tables;
    for (const Profile* profile : {&sphere640Profile, &sphere320Profile}) {
        buildLensTables(*profile, tables);
        vga::loadMode(vga::adapter(), profile->videoMode);
        const double fast = medianMilliseconds(20, 101,
                                               [&] { fast::renderSceneFast(*profile, tables); });
        std::printf("%s: fast %.2f ms", profile == &sphere640Profile ? "sphere640" : "sphere320",
                    fast);
        if (!fastOnly) {
            const double scan = medianMilliseconds(1, 9, [&] { renderScene(*profile, tables); });
            std::printf(", scan %.1f ms, ratio %.4f", scan, fast / scan);
        }
        std::printf(" (%s)\n", fast::vectorTarget());
    }
}
