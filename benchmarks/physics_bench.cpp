// One 10 ms world step of 1, 10 and 32 box bodies on a flat track: resting
// (settled on the ground, every corner in contact) and colliding (thrown
// together into a heap, the scene thrown again every 100 steps).
#include "../tests/vehicle/physics_fixture.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <memory>
#include <vector>

namespace {

struct Scene {
    PlaneTrack track;
    PhysicsSet set;
    std::vector<std::unique_ptr<PhysicsObject>> bodies;

    Scene(int count, bool colliding) {
        CurrentPhysicsScene = PhysicsScene{};
        CurrentPhysicsScene.track = &track;
        for (int i = 0; i < count; ++i) bodies.push_back(std::make_unique<PhysicsObject>());
        Throw(colliding);
        SetActivePhysicsSet(&set);
    }
    ~Scene() {
        CurrentPhysicsScene = PhysicsScene{};
        ClearActivePhysicsSet();
    }

    // Resting boxes stand 3 m apart on a grid; colliding ones start on a
    // ring of 4 m and fly to its centre.
    void Throw(bool colliding) {
        PhysicsSetInit(set);
        int n = int(bodies.size());
        for (int i = 0; i < n; ++i) {
            PhysicsObject& b = *bodies[size_t(i)];
            float angle = 6.2831853f * float(i) / float(n);
            FixedVector at = colliding ? Metres(4 * std::cos(angle), 4 * std::sin(angle),
                                                0.5f + 0.4f * float(i % 4))
                                       : Metres(float(i % 8) * 3, float(i / 8) * 3, 0.2995f);
            BuildBox(b, {0.4f, 0.5f, 0.3f}, 8.0f, at);
            b.collides = b.awake = 1;
            if (colliding) b.velocity = {-5 * std::cos(angle), -5 * std::sin(angle), 1};
            PhysicsSetAdd(set, &b);
        }
        if (!colliding)
            for (int s = 0; s < 300; ++s) PhysicsWorldStep(set, 2);
    }
};

void BM_WorldStep(benchmark::State& state) {
    bool colliding = state.range(1) != 0;
    Scene scene(int(state.range(0)), colliding);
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
BENCHMARK(BM_WorldStep)->ArgsProduct({{1, 10, 32}, {0, 1}});

} // namespace
