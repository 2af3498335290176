/*
 * Drives one car through the physics under a script and measures the run. The driving functions
 * save the current world and scene, install a flat plane or a loaded track, and hand over to
 * RunScript, which places and readies the car. Each step then goes from the script's Controls
 * through PhysicsWorldStep to its Watch, which can end the run. PhaseScript turns timed pedal
 * phases into control words and gathers the figures. The surroundings are passed through the
 * globals CurrentWorld and CurrentPhysicsScene, so both must be set before RunScript is called.
 */
#include "flat_drive.h"

#include "core/base/config.h"
#include "core/base/player_profile.h"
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
// Script seconds per physics step. PhysicsWorldStep is not given this value, so a change here
// alters the script's clock and the number of steps, not the step itself.
constexpr float Step = 0.01f;

// The test surface: the level plane z = 0 made of tarmac (surface type 0),
// without wind, obstacles or other bodies. (The bare ground plane of a world
// without a track has no material and hardly any grip.)
class FlatTarmac : public PhysicsTrack {
public:
    float Gravity() const override { return -9.81f; }
    Vec3 Wind() const override { return {}; }
    // The plane has no edges, so the same shape is offered whatever place is asked about.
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
                          ContactHit& hit, int*) const override {
        int64_t pz = p.z;
        // The segment must start above the plane and end below it; the first test also keeps the
        // divisor below away from zero.
        if (!(d.z < -64 && pz < 0 && d.z < pz)) return;
        // The share of the segment below the plane, counted back from p: pz = -16384 and d.z =
        // -65536 give 16384, a quarter in 16.16 fixed point. The 64-bit pz keeps the product from
        // overflowing.
        int64_t w = pz * 65536 / d.z;
        // A larger share means a crossing nearer the segment's start, so a hit already found there
        // stays.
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
    // Hits and shape lists carry the addresses of these two members, so the object must outlive
    // the run.
    TrackMaterial material;
    AreaObject shape{0, 0};
};

DriveTraceRow Row(const Car& car, float time, float distance) {
    const EngineModel& e = car.engine;
    DriveTraceRow r;
    r.time = time;
    r.speed = car.speed;
    r.distance = distance;
    r.gear = car.driver.gear;
    r.engineSpeed = e.speed;
    // An engine that is not running contributes its friction term alone.
    r.engineTorque = e.running ? EngineTorqueAt(e, e.speed) * (e.boost + 1) : 0;
    r.engineTorque += EngineFrictionAt(e, e.speed);
    r.clutchTorque = e.clutchTorque;
    // Only the table's column is cut off at zero; the torque above uses the raw value, so a boost
    // of -0.5 would halve it while the column shows 0.
    r.boost = std::max(0.0f, e.boost);
    r.clutch = e.appliedClutch;
    r.throttle = e.appliedThrottle;
    // The row has room for four wheels.
    r.wheels = std::min(int(car.wheelStates.size()), 4);
    for (int i = 0; i < r.wheels; ++i) {
        const CarWheel& w = car.wheelStates[size_t(i)];
        r.slip[i] = w.combinedSlip;
        r.forward[i] = Dot(w.wheelForce, w.rollingDirection);
        r.load[i] = w.load;
    }
    return r;
}

// Places the car at `at` facing `heading` on the ground the scene holds
// (track and world already set), readies it as the program readies the
// player's car and runs the script.
void RunScript(Car& car, const FixedVector& at, float heading, bool probe, DriveScript& script,
               float seconds) {
    PhysicsSet set;
    PhysicsSetInit(set);
    PhysicsCar* cars[1] = {&car};
    // The scene now points at a local array, so the caller needs a SceneKeeper to put the old
    // scene back after the run.
    CurrentPhysicsScene.cars = cars;
    CurrentPhysicsScene.carCount = 1;
    car.position = at;
    PlaceCarOnTrack(car, heading, probe ? 1 : 0, probe ? 1 : 0);
    // A negative value asks for the default flags. The choice is stored in the script, so a second
    // run with the same script keeps it.
    if (script.playerFlags < 0) script.playerFlags = PlayerControlFlags(car.gearboxType);
    CarReadyForPlayer(car, uint16_t(script.playerFlags), Config.strategy.fuelStart);
    SetActivePhysicsSet(&set);
    PhysicsSetAdd(set, &car);
    // Rounded, because a quotient that falls just short of a whole number would lose a step if cut
    // off.
    int steps = int(std::lround(seconds / Step));
    for (int s = 0; s < steps; ++s) {
        float time = float(s) * Step;
        script.Controls(car, time);
        CurrentPhysicsScene.raceStep = car.stepCounter;
        PhysicsWorldStep(set, 2);
        // Controls gets the time at the start of the step, Watch the time at its end.
        if (!script.Watch(car, time + Step)) break;
    }
    // The set is a local, so it must not stay active after the return; a run ended by Watch passes
    // here too.
    ClearActivePhysicsSet();
}

// Keeps the world and the scene of the caller around a run.
struct SceneKeeper {
    // The copies are taken on construction, so the keeper must be declared before either global is
    // changed.
    TrackWorld* world = CurrentWorld;
    PhysicsScene scene = CurrentPhysicsScene;
    ~SceneKeeper() {
        CurrentPhysicsScene = scene;
        CurrentWorld = world;
    }
};

// The pedals of the phases, the heading held; the acceleration figures.
class PhaseScript : public DriveScript {
public:
    // The phases are not copied: the array must live as long as the script.
    PhaseScript(const DrivePhase* phases, int count, bool untilQuarter, DriveTraceFn trace,
                void* user)
        : phases(phases), count(count), untilQuarter(untilQuarter), trace(trace), user(user) {}
    float Length() const {
        float t = 0;
        for (int i = 0; i < count; ++i) t += phases[i].seconds;
        return t;
    }
    void Controls(Car& car, float time) override {
        const DrivePhase* p = At(time);
        // After the last phase the control words stay as they were.
        if (!p) return;
        if (!started) {
            heading = CarHeading(car);
            started = true;
        }
        // Stays set once the throttle has been asked for, so movement before that does not start
        // the clock.
        if (p->throttle > 0) throttleDown = true;
        car.controls[1] = uint16_t(std::lround(std::clamp(p->throttle, 0.0f, 1.0f) * 65535));
        car.controls[2] = uint16_t(std::lround(std::clamp(p->brake, 0.0f, 1.0f) * 65535));
        car.controls[0] = HoldHeading(car, heading);
        if (p->throttle > 0) EngageFirstGear(car);
    }
    bool Watch(const Car& car, float time) override {
        // The clock starts when the car starts to move, as a timing gear's.
        if (start < 0 && throttleDown && car.speed > 0.1f) {
            start = time;
            from = car.position;
        }
        float dx = float(WrapSub(car.position.x, from.x)) / 65536;
        float dy = float(WrapSub(car.position.y, from.y)) / 65536;
        // The straight line from the starting point, not the path driven; zero until the clock
        // runs, as `from` is not set before.
        float distance = start < 0 ? 0 : std::sqrt(dx * dx + dy * dy);
        if (start >= 0) {
            // Each figure is taken once, at the end of the first step that reaches it, so it is a
            // whole number of steps.
            if (figures.to100 < 0 && car.speed >= 100 / 3.6f) figures.to100 = time - start;
            if (figures.quarter < 0 && distance >= 400) {
                figures.quarter = time - start;
                figures.quarterSpeed = car.speed * 3.6f;
            }
        }
        figures.top = std::max(figures.top, car.speed * 3.6f);
        if (trace) trace(Row(car, time, distance), user);
        return !(untilQuarter && figures.to100 >= 0 && figures.quarter >= 0);
    }
    DriveFigures figures;

private:
    const DrivePhase* At(float time) const {
        float end = 0;
        for (int i = 0; i < count; ++i) {
            end += phases[i].seconds;
            // Half a step of slack absorbs rounding in the times: a phase ending at 1.00 s has its
            // last step at 0.99, and the step at 1.00 belongs to the next phase.
            if (time < end - Step * 0.5f) return &phases[i];
        }
        return nullptr;
    }
    const DrivePhase* phases;
    int count;
    bool untilQuarter;
    DriveTraceFn trace;
    void* user;
    bool started = false, throttleDown = false;
    float heading = 0, start = -1;
    FixedVector from{};
};

} // namespace

float CarHeading(const Car& car) {
    // The forward axis is the matrix's second column; a car facing -x has (-1, 0) there, which
    // gives +pi/2, a left turn from +y.
    return std::atan2(-car.orientation.m[0][1], car.orientation.m[1][1]);
}

float CarGroundX(const Car& car) {
    return float(car.position.x) / 65536;
}

float CarGroundY(const Car& car) {
    return float(car.position.y) / 65536;
}

uint16_t SteerWordFor(const Car& car, float angle) {
    float lock = float(car.setup.steerLock) * Pi / 180;
    // A car without steering lock gets the straight-ahead word.
    float share = lock > 0 ? std::clamp(angle / lock, -1.0f, 1.0f) : 0;
    // 32768 is straight ahead, 1 full left and 65535 full right; half the lock to the left gives
    // about 16384.
    return uint16_t(std::clamp(std::lround(32768 - share * 32767), 0L, 65535L));
}

uint16_t HoldHeading(const Car& car, float heading) {
    // Takes the shorter way round: a wanted 3.1 against a current -3.1 gives about -0.08, not 6.2.
    float error = std::remainder(heading - CarHeading(car), 2 * Pi);
    // The yaw rate term damps the swing back. An error of 0.1 rad without yaw gives a share of
    // 0.3, the word 26768.
    float share = std::clamp(error * 3.0f - CarYawRate(car) * 0.3f, -1.0f, 1.0f);
    return uint16_t(std::lround(32768 - share * 20000));
}

void HoldSpeed(const Car& car, float speed, uint16_t& throttle, uint16_t& brake) {
    float error = speed - car.speed;
    // At the wanted speed 35 % throttle remains; 1 m/s too slow gives 75 %.
    float t = std::clamp(0.35f + error * 0.4f, 0.0f, 1.0f);
    // Braking begins at about 0.33 m/s too fast, while the throttle formula is still above zero,
    // hence the reset below.
    float b = std::clamp(-error * 0.3f - 0.1f, 0.0f, 1.0f);
    throttle = uint16_t(std::lround(t * 65535));
    brake = uint16_t(std::lround(b * 65535));
    if (b > 0) throttle = 0;
}

void EngageFirstGear(Car& car) {
    // Ten steps pressed, ten released, by the car's own step counter.
    bool press = car.driver.gear == GearNeutral && car.speed < 1 && car.stepCounter % 20 < 10;
    // A two-wheeler's gearbox (type 2) has first gear below neutral.
    bool down = car.gearboxType == 2;
    // Both words are written on every call, so the button is released only if the calls go on.
    car.controls[3] = press && !down ? 1 : 0;
    car.controls[4] = press && down ? 1 : 0;
}

void DriveOnFlat(Car& car, DriveScript& script, float seconds) {
    SceneKeeper keep;
    FlatTarmac flat;
    CurrentWorld = nullptr;
    CurrentPhysicsScene = PhysicsScene{};
    CurrentPhysicsScene.track = &flat;
    RunScript(car, {0, 0, 0}, 0, false, script, seconds);
}

DriveFigures DriveOnFlat(Car& car, const DrivePhase* phases, int phaseCount, DriveTraceFn trace,
                         void* user) {
    PhaseScript script(phases, phaseCount, false, trace, user);
    DriveOnFlat(car, script, script.Length());
    return script.figures;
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
    // The clock waits for movement, so the second at rest is not part of the figures.
    const DrivePhase phases[] = {{1.0f, 0, 0}, {seconds, 1, 0}};
    PhaseScript script(phases, 2, true, nullptr, nullptr);
    RunScript(car, at, heading, true, script, script.Length());
    return script.figures;
}

DriveFigures StandingStart(Car& car, float seconds) {
    const DrivePhase phases[] = {{1.0f, 0, 0}, {seconds, 1, 0}};
    // Runs the full time even after 400 m, so the top speed can go on rising.
    return DriveOnFlat(car, phases, 2);
}

void PrintTraceHeader(std::FILE* out, int wheels) {
    std::fprintf(out, "    t   km/h       m gear  rad/s  eng N·m  clu N·m boost clutch thr");
    for (int i = 0; i < wheels; ++i) std::fprintf(out, " | w%d slip  fwd N  load N", i);
    std::fprintf(out, "\n");
}

// The gear is printed one lower than stored: -1 reverse, 0 neutral, 1 first. The column widths
// must match PrintTraceHeader's text, and its wheel count this row's.
void PrintTraceRow(std::FILE* out, const DriveTraceRow& r) {
    std::fprintf(out, "%5.2f %6.1f %7.1f %4d %6.1f %8.1f %8.1f %5.2f %6.2f %3.0f", r.time,
                 r.speed * 3.6f, r.distance, r.gear - 1, r.engineSpeed, r.engineTorque,
                 r.clutchTorque, r.boost, r.clutch, r.throttle * 100);
    for (int i = 0; i < r.wheels; ++i)
        std::fprintf(out, " | %7.3f %6.0f %7.0f", r.slip[i], r.forward[i], r.load[i]);
    std::fprintf(out, "\n");
}
