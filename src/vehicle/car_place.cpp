// Putting a car on the track: dropped onto the surface at a heading, kept
// clear of walls by probing its corners; giving it to local control or
// taking it away; fitting new tyres.
#include "vehicle/car_place.h"

#include "vehicle/car_controls.h"
#include "vehicle/car_step.h"
#include "world/track_world.h"
#include "world/world.h"
#include "world/world_queries.h"

#include <algorithm>
#include <cmath>

namespace {

// Bounds the passes over all rounds, so a car caught between walls cannot loop for ever. A pass
// that hits leaves by break and is not counted, but the ground pass before it is: with a hit in
// pass 1 every time, eleven moves are made and a twelfth ground pass ends the search.
constexpr int MaxPlacementPasses = 12;

// The up axis becomes the surface normal; side and forward axes are rebuilt
// square to it, keeping the heading.
void TiltTo(Matrix3& m, Vec3 normal) {
    Vec3 up = Normalised(normal);
    Vec3 forward = Column(m, 1);
    Vec3 right = Normalised(Cross(forward, up));
    // Up and right are unit length and square to each other, so this product needs no normalising.
    forward = Cross(up, right);
    SetColumn(m, 0, right);
    SetColumn(m, 1, forward);
    SetColumn(m, 2, up);
}

// The tyres' tread and sidewall mass factors scaled by factor.
void ScaleTyreMasses(Car& car, float factor) {
    for (CarAxle& a : car.axles) {
        // The stored values are scaled in place, so calls build on each other; the factors 1/16
        // and 16 used below are powers of two and cancel exactly.
        for (float& v : a.tyreValue) v *= factor;
        a.tyre.treadMassFactor = a.tyreValue[0];
        a.tyre.sidewallMassFactor = a.tyreValue[1];
    }
}

} // namespace

// The caller sets the position first: x and y choose the place, and z enters the height given to
// the ground ray.
void PlaceCarOnTrack(Car& car, float heading, int probeCorners, int longRay) {
    if (car.PhysicsObject::pointCount != int(car.hull.points.size()) || car.mass <= 0)
        CarBuildBody(car);
    car.velocity = car.angularMomentum = car.angularVelocity = {};
    car.forceSum = car.torqueSum = {};
    car.contactImpulse = car.contactAngularImpulse = {};
    car.subStepOffset = {};
    car.speed = 0;
    car.awake = car.solid = 1;
    CarClearWrongWay(car);
    car.driver.gear = car.driver.requestedGear = GearNeutral;
    car.orientation = RotationMatrixZ(heading);
    EngineResetRunning(car.engine);
    car.stopped = 1;
    car.driver.pitWorkStage = 0;
    car.halted = 0;
    car.recentlyReset = 0;
    // Keeps the requested place, before the drop and the moves away from walls change it.
    car.resetPosition = car.position;

    float clearance = -1000;
    for (size_t i = 0; i < car.wheels.size(); ++i) {
        const CarWheelSetup& w = car.wheels[i];
        float r = car.axles[w.axle].tyre.radius;
        // Wheels defined above the car's origin need that much less drop.
        float z = i < car.wheelStates.size() ? car.wheelStates[i].position.z : 0;
        // The wheel that needs the most height decides. A radius of 0.33, a suspensionRef of 0.10
        // and a z of -0.25 give 0.48 m, then 0.53 m with the 5 cm added below.
        clearance = std::max(clearance, r - w.suspensionRef - z);
    }
    if (car.wheels.empty()) clearance = 0;
    clearance += 0.05f;
    int32_t h = ToFixed(std::max(car.rideReference, 0.5f));

    int passes = probeCorners ? 3 : 1;
    int total = 0;
    bool again = true;
    while (again && total < MaxPlacementPasses) {
        again = false;
        for (int k = 0; k < passes && total < MaxPlacementPasses; ++k, ++total) {
            FixedVector& p = car.position;
            int32_t ground = VerticalRayHit(p.x, p.y, WrapAdd(p.z, h), longRay != 0);
            p.z = WrapAdd(ground, ToFixed(clearance));
            SurfaceHit down;
            FixedVector from = {p.x, p.y, WrapSub(p.z, 2 * 65536)};
            if (WorldRayTest(from, {0, 0, -4 * 65536}, down))
                TiltTo(car.orientation, {down.normal[0], down.normal[1], down.normal[2]});
            if (k == 0) continue;
            // Each extra makes up what its scale leaves out: 0.75 x (1 + 1/3) and 0.5 x (1 + 1)
            // are both 1, so a full fraction moves the car by the whole corner offset plus a
            // sixteenth of the probe.
            float scale = k == 1 ? 0.75f : 0.5f;
            int32_t extra = k == 1 ? 0x5555 : 0x10000;
            int64_t shift[2] = {0, 0};
            bool hit = false;
            const float ys[2] = {car.bounds[0], car.bounds[1]};
            const float xs[2] = {car.bounds[2], car.bounds[3]};
            for (float y : ys)
                for (float x : xs) {
                    Vec3 offset = MulMat(car.orientation, Vec3{x * scale, y * scale, 0});
                    FixedVector d = RoundVector(offset);
                    FixedVector at = {WrapAdd(p.x, d.x), WrapAdd(p.y, d.y),
                                      WrapAdd(WrapAdd(p.z, d.z), h)};
                    SurfaceHit wall;
                    if (!WorldRayTest(at, d, wall)) continue;
                    hit = true;
                    // A fraction of one half in pass 1 gives 32768 + 2048 + 21845 = 56661, about
                    // 0.86 of d, so a d.x of 1.5 m adds 1.3 m the other way. Hits on opposite
                    // sides cancel.
                    int64_t f = int64_t(wall.fraction) + wall.fraction / 16 + extra;
                    shift[0] -= (int64_t(d.x) * f) >> 16;
                    shift[1] -= (int64_t(d.y) * f) >> 16;
                }
            p.x = WrapAdd(p.x, int32_t(std::clamp<int64_t>(shift[0], INT32_MIN, INT32_MAX)));
            p.y = WrapAdd(p.y, int32_t(std::clamp<int64_t>(shift[1], INT32_MIN, INT32_MAX)));
            if (hit) {
                // The ground under the new place may differ in height and slope, so the search
                // starts over with a drop.
                again = true;
                break;
            }
        }
    }

    for (size_t i = 0; i < car.wheelStates.size(); ++i) {
        CarWheel& w = car.wheelStates[i];
        const WheelTyre& tyre = car.axles[w.axleIndex].tyre;
        ResetWheelState(w);
        SuspensionGeometry(w, tyre);
        if (!probeCorners) InitTyreTemperatures(w, tyre, car.driverless != 0);
        if (i < car.wheels.size()) car.wheels[i].newTyres = 0;
    }
    for (AeroPoint& a : car.aero) a.force = a.separated = {};
    car.aeroForce = car.aeroTorque = car.smoothedForce = {};
    car.smoothedAcceleration = car.accelerationG = {};
    car.fuelUsed = car.airSpeed = 0;
    car.distanceMoved = 0;
    car.controls[CarWordSteer] = CarWordSteerCentre;
    car.controls[CarWordShifter] = CarWordNoShifterGear;
    // A ghostState of -1 survives placement and undoes the solid flag set above; other values
    // become 0.
    if (car.ghostState == -1)
        car.solid = 0;
    else
        car.ghostState = 0;
    car.singleStep = car.driverless;
    CarBodyAxes(car);
    SetPredictedPose(car);
}

void CarSetDriven(Car& car) {
    // Without this test a second call would scale the tyre masses again.
    if (!car.driverless) return;
    car.driverless = 0;
    car.solid = 1;
    car.singleStep = 0;
    ScaleTyreMasses(car, 0.0625f);
    for (CarWheel& w : car.wheelStates) TreadToAllSegments(w);
    CarDriverState& d = car.driver;
    // A car standing still starts at work stage 1, and CarSlowEnoughToReset refuses it until the
    // stage is back at 0.
    if (car.stopped) {
        d.pitWorkStage = 1;
        d.pitLaneState = 4;
    }
    if ((car.flags & CarFlagPitLimiter) && CurrentWorld)
        d.pitLimiter = uint8_t(std::clamp(PitSpeedLimit(CurrentWorld), 0, 255));
    car.tcOff = car.tractionControl && !(car.setup.flags & SetupTractionControl) ? 1 : 0;
    d.parked = 0;
}

void CarSetDriverless(Car& car) {
    if (car.driverless) return;
    car.driverless = 1;
    ScaleTyreMasses(car, 16);
    for (CarWheel& w : car.wheelStates) TreadToSingleSegment(w);
    CarDriverState& d = car.driver;
    d.pitWorkStage = 0;
    d.pitLaneState = 4;
    d.pitLimiter = 0;
    car.tcOff = car.tractionControl && !(car.setup.flags & SetupTractionControl) ? 1 : 0;
    d.parked = 1;
}

void CarFitNewTyres(Car& car, int wearPercent) {
    for (CarWheel& w : car.wheelStates)
        if (TyreWornOut(w, wearPercent))
            InitTyreTemperatures(w, car.axles[w.axleIndex].tyre, car.driverless != 0);
}

bool CarSlowEnoughToReset(const Car& car) {
    return car.driver.pitWorkStage == 0 && car.speed < 2;
}

void CarHaltOutOfBounds(Car& car) {
    car.halted = 1;
    // The angular momentum goes with the angular velocity, since the body keeps its spin as
    // momentum. The pose stays, and PlaceCarOnTrack clears halted again.
    car.velocity = car.angularMomentum = car.angularVelocity = {};
    car.speed = 0;
}
