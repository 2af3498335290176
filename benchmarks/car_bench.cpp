// One 10 ms world step (every car's twenty sub-steps) of 1, 10, 20 and 32
// default cars on the generated Dunmere: the cars stand on the start grid
// and the straight behind it, engines running with a steady part throttle,
// and are put back on their places every 300 steps.
#include "core/base/car_table.h"
#include "core/base/ui_text.h"
#include "platform/files.h"
#include "render/model/car_models.h"
#include "vehicle/car_controls.h"
#include "vehicle/car_place.h"
#include "vehicle/car_step.h"
#include "vehicle/physics_set.h"
#include "vehicle/physics_world_track.h"
#include "vehicle/tyre_contact.h"
#include "vehicle/tyre_tables.h"
#include "world/track_world.h"
#include "world/world.h"

#include "bench_field.h"
#include "bench_world.h"

#include <benchmark/benchmark.h>
#include <filesystem>
#include <vector>

namespace {

TrackWorld* LoadedDunmere() {
    static TrackWorld* world = LoadBenchWorld("Dunmere", "UO", 1, true);
    if (world) CurrentWorld = world;
    return world;
}

void BM_CarStep(benchmark::State& state) {
    TrackWorld* world = LoadedDunmere();
    if (!world) {
        state.SkipWithError("the generated Dunmere cannot be loaded");
        return;
    }
    BenchField field(world, int(state.range(0)), 12000);
    int steps = 0;
    for (auto _ : state) {
        PhysicsWorldStep(field.set, 2);
        if (++steps % 300 == 0) {
            state.PauseTiming();
            field.Place(world, 12000);
            state.ResumeTiming();
        }
    }
    state.counters["cars"] = double(field.cars.size());
}

BENCHMARK(BM_CarStep)->Arg(1)->Arg(10)->Arg(20)->Arg(32)->Unit(benchmark::kMicrosecond);

} // namespace
