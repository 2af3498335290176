// The tyre contact of one wheel in the full mode, as the car step calls it
// 80 times per car per 10 ms step: a loaded road tyre rolling at 25 m/s with
// a 4 degree slip angle and a little drive slip, on tarmac and on gravel.
#include "vehicle/physics_object.h"
#include "vehicle/tyre_contact.h"
#include "vehicle/tyre_tables.h"
#include "vehicle/wheel.h"

#include <benchmark/benchmark.h>
#include <cmath>

namespace {

constexpr float H = 0.0005f;

void TyreContact(benchmark::State& state) {
    BuildTyreSurfaceTable();
    BuildTyreGripCurves();
    const int surface = int(state.range(0));
    WheelTyre tyre;
    tyre.type = 5;
    tyre.treadMassFactor = 2 * 3.14159265f * 0.3f * 0.2f / 3 / 16;
    tyre.sidewallMassFactor = 2 * 3.14159265f * 0.3f * 0.1f / 16;
    tyre.rimVolumeFactor = 0.0015f;
    tyre.stiffnessFactor = TyreStiffnessFactor(tyre.type, tyre.treadWidth);
    tyre.patchFactor = TyrePatchFactor(2.83f, tyre.treadWidth, tyre.radius);
    CarWheel wheel;
    wheel.unsprungMass = 40;
    wheel.rotationalInertia = 1;
    wheel.coldPressure = 220000;
    wheel.gasMass = 0.12f;
    wheel.centreOffset = {0, 0, -tyre.radius};
    InitTyreTemperatures(wheel, tyre, false);
    wheel.surfaceType = surface;
    wheel.contactFlags[1] = 1;
    wheel.tyreContact.plane.currentNormal = {0, 0, 1};
    wheel.tyreContact.plane.currentFriction = TyreSurfaceTable[tyre.type * 17 + surface];
    PhysicsObject body;
    body.stiffness = 200000;
    body.damping = 4000;
    body.friction = 0.6f;
    const Matrix3 identity = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
    const TyreFrame frame = MakeTyreFrame(identity);
    const float v = 25, alpha = 0.07f;
    Vec3 hub = {0, 0, 0.29f};
    const Vec3 along = {v * std::sin(alpha) * H, v * std::cos(alpha) * H, 0};
    for (auto _ : state) {
        hub = hub + along;
        if (hub.y > 100) hub.y -= 200; // the wheel centre jumps back once in a while
        wheel.angularSpeed = -v * 1.02f / tyre.radius;
        wheel.torqueSum = 0;
        Vec3 force{};
        float steer = 0;
        UpdateTyreContact(wheel, tyre, frame, hub, 0, &steer, H, 1 / H, -9.81f, body, force, false);
        benchmark::DoNotOptimize(force);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(TyreContact)->Arg(0)->Arg(4);

} // namespace
