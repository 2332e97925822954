// The whole sphere-render process, with the straightforward scan and with the fast renderer,
// side by side: start, lens tables, picture and the indices file, as a user runs it. With
// SPHERE_RENDER_OTHER=PATH, another build's sphere-render too.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

extern char** environ;

namespace {

// The indices file goes where TMPDIR points (default /tmp); each run replaces it.
std::string indicesPath() {
    const char* directory = std::getenv("TMPDIR");
    return std::string(directory != nullptr ? directory : "/tmp") + "/sphere-render-benchmark.idx";
}

void wholeProcess(benchmark::State& state, const char* program, const char* profile) {
    const std::string indices = indicesPath();
    char* arguments[] = {const_cast<char*>(program), const_cast<char*>(profile),
                         const_cast<char*>("--indices"), const_cast<char*>(indices.c_str()),
                         nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", 0, 0);
    for (auto _ : state) {
        pid_t child = 0;
        if (posix_spawn(&child, program, &actions, nullptr, arguments, environ) != 0) {
            state.SkipWithError("cannot start sphere-render");
            break;
        }
        int status = 0;
        waitpid(child, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("sphere-render failed");
            break;
        }
    }
    posix_spawn_file_actions_destroy(&actions);
    unlink(indices.c_str());
}

void reference(benchmark::State& state, const char* profile) {
    wholeProcess(state, SPHERE_RENDER_REFERENCE_PATH, profile);
}

void fast(benchmark::State& state, const char* profile) {
    wholeProcess(state, SPHERE_RENDER_PATH, profile);
}

// Another build's sphere-render, named by SPHERE_RENDER_OTHER, beside this one's: two builds
// compared in one run.
void other(benchmark::State& state, const char* profile) {
    wholeProcess(state, std::getenv("SPHERE_RENDER_OTHER"), profile);
}

BENCHMARK_CAPTURE(reference, sphere640, "sphere640")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(fast, sphere640, "sphere640")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(reference, sphere320, "sphere320")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(fast, sphere320, "sphere320")->Unit(benchmark::kMillisecond)->UseRealTime();
const bool otherRegistered = [] {
    if (std::getenv("SPHERE_RENDER_OTHER") == nullptr) return false;
    for (const char* profile : {"sphere640", "sphere320"}) {
        benchmark::RegisterBenchmark((std::string("other/") + profile).c_str(), other, profile)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
    return true;
}();

}  // namespace

BENCHMARK_MAIN();
