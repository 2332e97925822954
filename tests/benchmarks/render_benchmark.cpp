// The whole picture of each Profile drawn into the emulated adapter, as sphere-render draws it:
// the straightforward scan and the fast renderer side by side; and the scan with each
// arithmetic for a 64-bit significand, the x87's and the own one, side by side.
//
// RENDER_BENCHMARK_TARGET names the vector target the fast renderer uses (as its label shows
// it: AVX3, AVX2, SSE4, SSSE3, SCALAR, EMU128, …) instead of the best one this processor runs,
// so that one processor compares every target it runs.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

#include <benchmark/benchmark.h>

#include "core/extended_precision.h"
#include "core/fast/fast_renderer.h"
#include "core/fast/vector_kernels.h"
#include "core/lens_tables.h"
#include "core/renderer.h"
#include "core/renderer_with.h"
#include "core/soft_extended.h"
#include "platform/adapter/adapter.h"
#include "platform/video.h"

namespace sphere {
namespace {

template <void (*render)(const Profile&, const LensTables&)>
void wholePicture(benchmark::State& state, const Profile* profile) {
    static LensTables tables;
    buildLensTables(*profile, tables);
    setVideoMode(profile->videoMode);
    for (auto _ : state) {
        render(*profile, tables);
        benchmark::DoNotOptimize(vga::adapter().frame.data());
    }
    state.counters["pixels/s"] = benchmark::Counter(
        static_cast<double>(profile->screenWidth) * profile->screenHeight,
        benchmark::Counter::kIsIterationInvariantRate);
}

// the straightforward scan
void reference(benchmark::State& state, const Profile* profile) {
    wholePicture<renderScene>(state, profile);
}

// the fast renderer
void fast(benchmark::State& state, const Profile* profile) {
    wholePicture<fast::renderSceneFast>(state, profile);
    state.SetLabel(fast::vectorTarget());
}

template <class Arithmetic>
void wholePictureWith(benchmark::State& state, const Profile* profile) {
    wholePicture<renderSceneWith<Arithmetic>>(state, profile);
}

void lensTables(benchmark::State& state, const Profile* profile) {
    static LensTables tables;
    for (auto _ : state) {
        buildLensTables(*profile, tables);
        benchmark::DoNotOptimize(tables.refracTable.data());
    }
}

BENCHMARK_CAPTURE(reference, sphere640, &sphere640Profile)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(fast, sphere640, &sphere640Profile)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(reference, sphere320, &sphere320Profile)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(fast, sphere320, &sphere320Profile)->Unit(benchmark::kMillisecond);
// Registered at start-up: the x87 only where long double is its format.
const bool arithmeticsRegistered = [] {
    for (const auto& [name, profile] :
         {std::pair{"sphere640", &sphere640Profile}, std::pair{"sphere320", &sphere320Profile}}) {
        if (longDoubleIsX87) {
            benchmark::RegisterBenchmark((std::string("wholePictureX87/") + name).c_str(),
                                         wholePictureWith<long double>, profile)
                ->Unit(benchmark::kMillisecond);
        }
        benchmark::RegisterBenchmark((std::string("wholePictureSoftExtended/") + name).c_str(),
                                     wholePictureWith<SoftExtended>, profile)
            ->Unit(benchmark::kMillisecond);
    }
    return true;
}();
BENCHMARK_CAPTURE(lensTables, sphere640, &sphere640Profile)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(lensTables, sphere320, &sphere320Profile)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace sphere

int main(int argc, char** argv) {
    if (const char* target = std::getenv("RENDER_BENCHMARK_TARGET")) {
        if (!sphere::fast::useVectorTarget(target)) {
            std::fprintf(stderr, "render_benchmark: no vector target %s here\n", target);
            return 2;
        }
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
