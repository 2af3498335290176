#include "flat_drive.h"

#include "vehicle/car.h"
#include "vehicle/car_controls.h"
#include "vehicle/car_place.h"
#include "vehicle/car_step.h"
#include "vehicle/engine.h"
#include "vehicle/physics_set.h"
#include "vehicle/physics_track.h"
#include "vehicle/physics_world_track.h"
#include "world/track_materials.h"
#include "world/track_object.h"
#include "world/track_world.h"
#include "world/world.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float Pi = 3.14159265f;
constexpr float Step = 0.01f;

// The test surface: the level plane z = 0 made of tarmac (surface type 0),
// without wind, obstacles or other bodies. (The bare ground plane of a world
// without a track has no material and hardly any grip.)
class FlatTarmac : public PhysicsTrack {
public:
    float Gravity() const override { return -9.81f; }
    Vec3 Wind() const override { return {}; }
    int CollectShapes(int32_t, int32_t, int32_t, const TrackObject** shapes,
                      int max) const override {
        if (max < 1) return 0;
        shapes[0] = &shape;
        return 1;
    }
    bool ShapeTouchesCircle(const TrackObject*, int32_t, int32_t, int32_t) const override {
        return true;
    }
    // The segment from p - d to p crosses the plane from above.
    void ShapeSegmentTest(const TrackObject*, const FixedVector& p, const FixedVector& d,
                          ContactHit& hit) const override {
        int64_t pz = p.z;
        if (!(d.z < -64 && pz < 0 && d.z < pz)) return;
        int64_t w = pz * 65536 / d.z;
        if (w <= hit.fraction) return;
        hit = {{p.x, p.y, 0}, {0, 0, 1}, &material, nullptr, int32_t(w), 0};
    }
    int CollectObstacles(int32_t, int32_t, int32_t, PhysicsObstacle*, int) const override {
        return 0;
    }
    int CollectRestingBodies(int32_t, int32_t, int32_t, PhysicsObject**, int) const override {
        return 0;
    }
    void LinkResting(PhysicsObject&) override {}
    void UnlinkResting(PhysicsObject&) override {}
    int MovableCount() const override { return 0; }
    PhysicsObject* MovableBody(int) const override { return nullptr; }
    void RebuildMovable(int) override {}

private:
    TrackMaterial material;
    AreaObject shape{0, 0};
};

float Heading(const Car& car) {
    return std::atan2(-car.orientation.m[0][1], car.orientation.m[1][1]);
}

// The pedals of the phase; the steering holds the heading; standing in
// neutral with the throttle down, the shift button is pressed and released
// until first gear is in (the automatic gearbox passes through neutral on its
// own shifts, which the button must not undo).
void Controls(Car& car, const DrivePhase& phase, float heading) {
    car.controls[CarWordThrottle] = uint16_t(std::lround(std::clamp(phase.throttle, 0.0f, 1.0f) * 65535));
    car.controls[CarWordBrake] = uint16_t(std::lround(std::clamp(phase.brake, 0.0f, 1.0f) * 65535));
    bool press = phase.throttle > 0 && car.driver.gear == GearNeutral && car.speed < 1 &&
                 car.stepCounter % 20 < 10;
    // A two-wheeler's gearbox (type 2) has first gear below neutral.
    bool down = car.gearboxType == 2;
    car.controls[CarWordShiftUp] = press && !down ? 1 : 0;
    car.controls[CarWordShiftDown] = press && down ? 1 : 0;
    float error = std::remainder(heading - Heading(car), 2 * Pi);
    float steer = std::clamp(error * 3.0f - CarYawRate(car) * 0.3f, -1.0f, 1.0f);
    car.controls[CarWordSteer] = uint16_t(std::lround(32768 - steer * 20000));
}

DriveTraceRow Row(const Car& car, float time, float distance) {
    const EngineModel& e = car.engine;
    DriveTraceRow r;
    r.time = time;
    r.speed = car.speed;
    r.distance = distance;
    r.gear = car.driver.gear;
    r.engineSpeed = e.speed;
    r.engineTorque = e.running ? EngineTorqueAt(e, e.speed) * (e.boost + 1) : 0;
    r.engineTorque += EngineFrictionAt(e, e.speed);
    r.clutchTorque = e.clutchTorque;
    r.boost = std::max(0.0f, e.boost);
    r.clutch = e.appliedClutch;
    r.throttle = e.appliedThrottle;
    r.wheels = std::min(int(car.wheelStates.size()), 4);
    for (int i = 0; i < r.wheels; ++i) {
        const CarWheel& w = car.wheelStates[size_t(i)];
        r.slip[i] = w.combinedSlip;
        r.forward[i] = Dot(w.wheelForce, w.rollingDirection);
        r.load[i] = w.load;
    }
    return r;
}

// Runs the script on the ground the scene holds (track and world already
// set); the car is placed at `at` facing `heading`. With untilQuarter the
// script ends once both figures are in.
DriveFigures RunScript(Car& car, const FixedVector& at, float heading, bool probe,
                       const DrivePhase* phases, int phaseCount, bool untilQuarter,
                       DriveTraceFn trace, void* user) {
    DriveFigures f;
    PhysicsSet set;
    PhysicsSetInit(set);
    PhysicsCar* cars[1] = {&car};
    CurrentPhysicsScene.cars = cars;
    CurrentPhysicsScene.carCount = 1;
    car.position = at;
    PlaceCarOnTrack(car, heading, probe ? 1 : 0, probe ? 1 : 0);
    car.helpWords[HelpAutoShift] = 1;
    car.helpWords[HelpAutoClutch] = 1;
    CarSetFuelPercent(car, 50);
    EngineStart(car.engine);
    SetActivePhysicsSet(&set);
    PhysicsSetAdd(set, &car);

    float time = 0, start = -1;
    heading = Heading(car);
    FixedVector from = car.position;
    for (int p = 0; p < phaseCount; ++p) {
        int steps = int(std::lround(phases[p].seconds / Step));
        for (int s = 0; s < steps; ++s) {
            if (start < 0 && phases[p].throttle > 0) {
                start = time;
                from = car.position;
            }
            Controls(car, phases[p], heading);
            CurrentPhysicsScene.raceStep = car.stepCounter;
            PhysicsWorldStep(set, 2);
            time += Step;
            float dx = float(car.position.x - from.x) / 65536;
            float dy = float(car.position.y - from.y) / 65536;
            float distance = std::sqrt(dx * dx + dy * dy);
            if (start >= 0) {
                if (f.to100 < 0 && car.speed >= 100 / 3.6f) f.to100 = time - start;
                if (f.quarter < 0 && distance >= 400) {
                    f.quarter = time - start;
                    f.quarterSpeed = car.speed * 3.6f;
                }
            }
            f.top = std::max(f.top, car.speed * 3.6f);
            if (trace) trace(Row(car, time, distance), user);
            if (untilQuarter && f.to100 >= 0 && f.quarter >= 0) break;
        }
        if (untilQuarter && f.to100 >= 0 && f.quarter >= 0) break;
    }
    ClearActivePhysicsSet();
    return f;
}

// Keeps the world and the scene of the caller around a run.
struct SceneKeeper {
    TrackWorld* world = CurrentWorld;
    PhysicsScene scene = CurrentPhysicsScene;
    ~SceneKeeper() {
        CurrentPhysicsScene = scene;
        CurrentWorld = world;
    }
};

} // namespace

DriveFigures DriveOnFlat(Car& car, const DrivePhase* phases, int phaseCount, DriveTraceFn trace,
                         void* user) {
    SceneKeeper keep;
    FlatTarmac flat;
    CurrentWorld = nullptr;
    CurrentPhysicsScene = PhysicsScene{};
    CurrentPhysicsScene.track = &flat;
    return RunScript(car, {0, 0, 0}, 0, false, phases, phaseCount, false, trace, user);
}

DriveFigures StandingStartOnTrack(Car& car, TrackWorld* world, float seconds) {
    SceneKeeper keep;
    WorldPhysicsTrack track(world);
    track.BuildMovableBodies();
    CurrentWorld = world;
    CurrentPhysicsScene = PhysicsScene{};
    CurrentPhysicsScene.track = &track;
    FixedVector at;
    float heading = 0;
    GetStartPosition(world, at, heading, 0);
    const DrivePhase phases[] = {{1.0f, 0, 0}, {seconds, 1, 0}};
    return RunScript(car, at, heading, true, phases, 2, true, nullptr, nullptr);
}

DriveFigures StandingStart(Car& car, float seconds) {
    const DrivePhase phases[] = {{1.0f, 0, 0}, {seconds, 1, 0}};
    return DriveOnFlat(car, phases, 2);
}

void PrintTraceHeader(std::FILE* out, int wheels) {
    std::fprintf(out, "    t   km/h       m gear  rad/s  eng N·m  clu N·m boost clutch thr");
    for (int i = 0; i < wheels; ++i) std::fprintf(out, " | w%d slip  fwd N  load N", i);
    std::fprintf(out, "\n");
}

void PrintTraceRow(std::FILE* out, const DriveTraceRow& r) {
    std::fprintf(out, "%5.2f %6.1f %7.1f %4d %6.1f %8.1f %8.1f %5.2f %6.2f %3.0f", r.time,
                 r.speed * 3.6f, r.distance, r.gear - 1, r.engineSpeed, r.engineTorque,
                 r.clutchTorque, r.boost, r.clutch, r.throttle * 100);
    for (int i = 0; i < r.wheels; ++i)
        std::fprintf(out, " | %7.3f %6.0f %7.0f", r.slip[i], r.forward[i], r.load[i]);
    std::fprintf(out, "\n");
}
