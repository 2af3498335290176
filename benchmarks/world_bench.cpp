// Loading the generated Dunmere world from the default data folder beside the
// program, all stages, as a screen does it over several frames.
#include "core/base/ui_text.h"
#include "platform/files.h"
#include "world/track_world.h"

#include <benchmark/benchmark.h>
#include <filesystem>

namespace {

void BM_LoadDunmere(benchmark::State& state) {
    ResetUiTexts();
    std::filesystem::path data =
        std::filesystem::read_symlink("/proc/self/exe").parent_path() / ".." / "bin";
    if (!platform::ChangeWorkingFolder(data.string())) {
        state.SkipWithError("no default data folder");
        return;
    }
    WorldLoadBudgetMs = 50;
    int steps = 0;
    for (auto _ : state) {
        TrackWorld* w = NewWorld();
        if (!OpenTrackWorld(w, "Dunmere", "UO", 0, 0, 1, 0, 0)) {
            state.SkipWithError("Dunmere does not open");
            DeleteWorld(w);
            return;
        }
        while (!LoadTrackWorldStep(w)) ++steps;
        benchmark::DoNotOptimize(w->objectCount);
        DeleteWorld(w);
    }
    state.counters["steps"] = benchmark::Counter(steps, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_LoadDunmere)->Unit(benchmark::kMillisecond);

} // namespace
