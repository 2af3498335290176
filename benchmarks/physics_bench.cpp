// One 10 ms world step of 1, 10 and 32 box bodies, on a flat track and on the
// road of the generated Dunmere world: resting (settled on the ground, every
// corner in contact) and colliding (thrown together into a heap, the scene
// thrown again every 100 steps).
#include "../tests/vehicle/physics_fixture.h"
#include "core/base/ui_text.h"
#include "platform/files.h"
#include "vehicle/physics_world_track.h"
#include "world/track_world.h"
#include "world/world.h"
#include "world/world_queries.h"

#include "bench_world.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <filesystem>
#include <memory>
#include <vector>

namespace {

// Dunmere loaded once from the default data folder beside the program; null
// when it cannot be.
TrackWorld* LoadedDunmere() {
    static TrackWorld* world = LoadBenchWorld("Dunmere", "UO", 1, false);
    if (world) CurrentWorld = world;
    return world;
}

struct Scene {
    PlaneTrack plane;
    std::unique_ptr<WorldPhysicsTrack> road; ///< on Dunmere's start straight
    PhysicsSet set;
    std::vector<std::unique_ptr<PhysicsObject>> bodies;

    Scene(int count, bool colliding, TrackWorld* world = nullptr) {
        CurrentPhysicsScene = PhysicsScene{};
        if (world) road = std::make_unique<WorldPhysicsTrack>(world);
        CurrentPhysicsScene.track = road ? static_cast<PhysicsTrack*>(road.get()) : &plane;
        for (int i = 0; i < count; ++i) bodies.push_back(std::make_unique<PhysicsObject>());
        Throw(colliding);
        SetActivePhysicsSet(&set);
    }
    ~Scene() {
        CurrentPhysicsScene = PhysicsScene{};
        ClearActivePhysicsSet();
    }

    // Resting boxes stand 3 m apart on a grid (on the road four abreast);
    // colliding ones start on a ring of 4 m and fly to its centre.
    void Throw(bool colliding) {
        PhysicsSetInit(set);
        int n = int(bodies.size());
        for (int i = 0; i < n; ++i) {
            PhysicsObject& b = *bodies[size_t(i)];
            float angle = 6.2831853f * float(i) / float(n);
            FixedVector at = colliding ? Metres(4 * std::cos(angle), 4 * std::sin(angle),
                                                0.5f + 0.4f * float(i % 4))
                                       : Metres(float(i % 8) * 3, float(i / 8) * 3, 0.2995f);
            if (road) {
                at = colliding ? Metres(4 * std::cos(angle), 50 + 4 * std::sin(angle),
                                        0.5f + 0.4f * float(i % 4))
                               : Metres(float(i % 4) * 3 - 4.5f, 20 + float(i / 4) * 3, 0.2995f);
                at.z += VerticalRayHit(at.x, at.y, 0, true);
            }
            BuildBox(b, {0.4f, 0.5f, 0.3f}, 8.0f, at);
            b.collides = b.awake = 1;
            if (colliding) b.velocity = {-5 * std::cos(angle), -5 * std::sin(angle), 1};
            PhysicsSetAdd(set, &b);
        }
        if (!colliding)
            for (int s = 0; s < 300; ++s) PhysicsWorldStep(set, 2);
    }
};

void RunSteps(benchmark::State& state, Scene& scene, bool colliding) {
    int steps = 0;
    for (auto _ : state) {
        PhysicsWorldStep(scene.set, 2);
        if (colliding && ++steps == 100) {
            state.PauseTiming();
            scene.Throw(true);
            steps = 0;
            state.ResumeTiming();
        }
    }
    state.SetLabel(colliding ? "colliding" : "resting");
}

void BM_WorldStep(benchmark::State& state) {
    bool colliding = state.range(1) != 0;
    Scene scene(int(state.range(0)), colliding);
    RunSteps(state, scene, colliding);
}
BENCHMARK(BM_WorldStep)->ArgsProduct({{1, 10, 32}, {0, 1}});

void BM_WorldStepOnDunmere(benchmark::State& state) {
    TrackWorld* world = LoadedDunmere();
    if (!world) {
        state.SkipWithError("no Dunmere");
        return;
    }
    bool colliding = state.range(1) != 0;
    Scene scene(int(state.range(0)), colliding, world);
    RunSteps(state, scene, colliding);
}
BENCHMARK(BM_WorldStepOnDunmere)->ArgsProduct({{1, 10, 32}, {0, 1}});

} // namespace
