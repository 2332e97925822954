// The whole picture of each Profile drawn into the emulated adapter, as sphere-render draws it;
// and the renderer with each arithmetic for a 64-bit significand, the x87's and the own one,
// side by side.
#include <string>
#include <utility>

#include <benchmark/benchmark.h>

#include "core/extended_precision.h"
#include "core/lens_tables.h"
#include "core/renderer.h"
#include "core/renderer_with.h"
#include "core/soft_extended.h"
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

template <class Arithmetic>
void wholePictureWith(benchmark::State& state, const Profile* profile) {
    static LensTables tables;
    buildLensTables(*profile, tables);
    setVideoMode(profile->videoMode);
    for (auto _ : state) {
        renderSceneWith<Arithmetic>(*profile, tables);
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

BENCHMARK_CAPTURE(lensTables, sphere320, &sphere320Profile)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace sphere

BENCHMARK_MAIN();
