// Loading the generated Dunmere world from the default data folder beside the
// program, all stages, as a screen does it over several frames; and the
// queries the physics, the race rules and the computer drivers make every
// step on it: finding a position along the path and the map squares a body
// covers.
#include "core/base/ui_text.h"
#include "platform/files.h"
#include "world/map_squares.h"
#include "world/path_follower.h"
#include "world/track_materials.h"
#include "world/track_world.h"
#include "world/world_queries.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>
#include <filesystem>

namespace {

// Makes the default data folder beside the program the working folder.
bool EnterDefaultDataFolder() {
    std::filesystem::path data =
        std::filesystem::read_symlink("/proc/self/exe").parent_path() / ".." / "bin";
    return platform::ChangeWorkingFolder(data.string());
}

void BM_LoadDunmere(benchmark::State& state) {
    ResetUiTexts();
    if (!EnterDefaultDataFolder()) {
        state.SkipWithError("no default data folder");
        return;
    }
    WorldLoadBudgetMs = 50;
    int steps = 0;
    double longest = 0; // ms of the longest step: one frame of the loading screen
    for (auto _ : state) {
        TrackWorld* w = NewWorld();
        if (!OpenTrackWorld(w, "Dunmere", "UO", 0, 0, 1, 0, 0)) {
            state.SkipWithError("Dunmere does not open");
            DeleteWorld(w);
            return;
        }
        for (bool done = false; !done; ++steps) {
            auto start = std::chrono::steady_clock::now();
            done = LoadTrackWorldStep(w) != 0;
            std::chrono::duration<double, std::milli> took =
                std::chrono::steady_clock::now() - start;
            longest = std::max(longest, took.count());
        }
        benchmark::DoNotOptimize(w->objectCount);
        DeleteWorld(w);
    }
    state.counters["steps"] = benchmark::Counter(steps, benchmark::Counter::kAvgIterations);
    state.counters["longest_step_ms"] = longest;
}
BENCHMARK(BM_LoadDunmere)->Unit(benchmark::kMillisecond);

// Dunmere loaded once for the query benchmarks; null when it cannot be.
TrackWorld* LoadedDunmere() {
    static TrackWorld* world = [] {
        ResetUiTexts();
        TrackWorld* w = NewWorld();
        if (!EnterDefaultDataFolder() || !OpenTrackWorld(w, "Dunmere", "UO", 0, 0, 1, 0, 0)) {
            DeleteWorld(w);
            return static_cast<TrackWorld*>(nullptr);
        }
        while (!LoadTrackWorldStep(w)) {
        }
        return w;
    }();
    return world;
}

// Points 1 m right of every node's road centre, a little past the node.
std::vector<FixedVector> LapPoints(const TrackWorld* w) {
    std::vector<FixedVector> points;
    for (const PathNode& n : w->currentPath->nodes)
        points.push_back({n.position.x + int32_t(n.direction[0] * 131072 + n.direction[1] * 65536),
                          n.position.y + int32_t(n.direction[1] * 131072 - n.direction[0] * 65536),
                          n.position.z});
    return points;
}

// A cold search from node 0, as a car that has lost its place makes it: the
// cost grows with how far round the lap the point lies.
void BM_FollowerFindPosition(benchmark::State& state) {
    TrackWorld* w = LoadedDunmere();
    if (!w || !w->currentPath) {
        state.SkipWithError("no Dunmere");
        return;
    }
    std::vector<FixedVector> points = LapPoints(w);
    auto follower = std::make_unique<PathFollower>();
    size_t i = 0;
    int64_t found = 0;
    for (auto _ : state) {
        found += PathFollowerFindPosition(*follower, points[i], false) >= 0;
        i = (i + 1) % points.size();
    }
    if (found != int64_t(state.iterations())) state.SkipWithError("a lap point was not found");
    state.SetItemsProcessed(state.iterations());
    state.counters["nodes"] = double(points.size());
}
BENCHMARK(BM_FollowerFindPosition);

void BM_WorldSquareRange(benchmark::State& state) {
    TrackWorld* w = LoadedDunmere();
    if (!w || !w->currentPath) {
        state.SkipWithError("no Dunmere");
        return;
    }
    std::vector<FixedVector> points = LapPoints(w);
    size_t i = 0;
    int64_t squares = 0;
    for (auto _ : state) {
        int x0, x1, y0, y1;
        const FixedVector& p = points[i];
        if (WorldSquareRange(w, x0, x1, y0, y1, p.x, p.y, 3 << 16))
            squares += (x1 - x0 + 1) * (y1 - y0 + 1);
        i = (i + 1) % points.size();
    }
    benchmark::DoNotOptimize(squares);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_WorldSquareRange);

// The long vertical probe that car placement, the computer drivers' line
// checks and the path's ground checks make, at the lap points, each tested
// against the surfaces of its map square.
void BM_VerticalProbe(benchmark::State& state) {
    TrackWorld* w = LoadedDunmere();
    if (!w || !w->currentPath) {
        state.SkipWithError("no Dunmere");
        return;
    }
    std::vector<FixedVector> points = LapPoints(w);
    size_t i = 0;
    int64_t hits = 0;
    for (auto _ : state) {
        const FixedVector& p = points[i];
        hits += VerticalRayHit(p.x, p.y, p.z, true) != 0;
        i = (i + 1) % points.size();
    }
    if (hits < int64_t(state.iterations()) * 9 / 10)
        state.SkipWithError("the probes miss the road");
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_VerticalProbe);

// A wheel's contact query with its bump state: the segment from 0.23 m
// above the road down to 0.1 m into it at the lap points, on a road whose
// material has the bump texture's relief.
void BM_WheelRayTest(benchmark::State& state) {
    TrackWorld* w = LoadedDunmere();
    if (!w || !w->currentPath || w->materials.list.empty()) {
        state.SkipWithError("no Dunmere");
        return;
    }
    CurrentWorld = w;
    TrackMaterial& road = w->materials.list[0];
    int32_t flat = road.bump;
    road.bump = 0 | 4 << 8 | 14 << 16;
    std::vector<FixedVector> points = LapPoints(w);
    size_t i = 0;
    int64_t hits = 0;
    int bump[3] = {};
    for (auto _ : state) {
        const FixedVector& p = points[i];
        SurfaceHit hit;
        hits += WorldRayTest({p.x, p.y, p.z - 6554}, {0, 0, -21627}, hit, bump);
        i = (i + 1) % points.size();
    }
    road.bump = flat;
    benchmark::DoNotOptimize(bump[2]);
    if (hits < int64_t(state.iterations()) * 9 / 10)
        state.SkipWithError("the wheels miss the road");
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_WheelRayTest);

} // namespace
