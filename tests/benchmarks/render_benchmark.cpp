// The whole picture of each Profile drawn into the emulated adapter, as sphere-render draws it:
// the straightforward scan and the fast renderer side by side.
#include <benchmark/benchmark.h>

#include <string>

#include "core/fast/fast_renderer.h"
#include "core/lens_tables.h"
#include "core/renderer.h"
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

void reference(benchmark::State& state, const Profile* profile) {
    wholePicture<renderScene>(state, profile);
}

void fastOneThread(const Profile& profile, const LensTables& tables) {
    fast::renderSceneFast(profile, tables, 0);
}

void fastWithWorkers(const Profile& profile, const LensTables& tables) {
    fast::renderSceneFast(profile, tables, fast::defaultWorkerThreads());
}

// the fast renderer on the drawing thread alone
void fast(benchmark::State& state, const Profile* profile) {
    wholePicture<fastOneThread>(state, profile);
    state.SetLabel(fast::vectorTarget());
}

// the fast renderer with its worker threads, as the programs run it
void fastThreads(benchmark::State& state, const Profile* profile) {
    wholePicture<fastWithWorkers>(state, profile);
    state.SetLabel(std::string(fast::vectorTarget()) + ", " +
                   std::to_string(fast::defaultWorkerThreads()) + " workers");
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
BENCHMARK_CAPTURE(fastThreads, sphere640, &sphere640Profile)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(reference, sphere320, &sphere320Profile)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(fast, sphere320, &sphere320Profile)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(fastThreads, sphere320, &sphere320Profile)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(lensTables, sphere640, &sphere640Profile)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(lensTables, sphere320, &sphere320Profile)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace sphere

BENCHMARK_MAIN();
