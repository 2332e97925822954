// The whole picture of each Profile drawn into the emulated adapter, as sphere-render draws it.
#include <benchmark/benchmark.h>

#include "core/lens_tables.h"
#include "core/renderer.h"
#include "platform/adapter/adapter.h"
#include "platform/video.h"

namespace sphere {
namespace {

void wholePicture(benchmark::State& state, const Profile* profile) {
    static LensTables tables;
    buildLensTables(*profile, tables);
    setVideoMode(profile->videoMode);
    for (auto _ : state) {
        renderScene(*profile, tables);
        benchmark::DoNotOptimize(vga::adapter().frame.data());
    }
    state.counters["pixels/s"] = benchmark::Counter(
        static_cast<double>(profile->screenWidth) * profile->screenHeight,
        benchmark::Counter::kIsIterationInvariantRate);
}

void lensTables(benchmark::State& state, const Profile* profile) {
    static LensTables tables;
    for (auto _ : state) {
        buildLensTables(*profile, tables);
        benchmark::DoNotOptimize(tables.refracTable.data());
    }
}

BENCHMARK_CAPTURE(wholePicture, sphere640, &sphere640Profile)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(wholePicture, sphere320, &sphere320Profile)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(lensTables, sphere320, &sphere320Profile)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace sphere

BENCHMARK_MAIN();
