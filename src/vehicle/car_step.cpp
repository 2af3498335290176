// One 10 ms step of a car: controls, aerodynamics, then twenty 0.5 ms
// sub-steps of steering, engine, drivetrain and tyres, the body's contacts
// and the rigid-body integration (one 10 ms sub-step for a driverless car),
// and afterwards the per-step outputs and the race rules.
#include "vehicle/car_step.h"

#include "vehicle/car_controls.h"
#include "vehicle/drivetrain.h"
#include "vehicle/physics_track.h"
#include "vehicle/tyre_contact.h"
#include "vehicle/vec_lanes.h"

#include <algorithm>
#include <cmath>

CarRaceHooks CarRace;

void CarInterpolateWheelPlanes(Car& car, int k);
void CarInterpolateBodyPlanes(Car& car, int k);
Vec3 CarCrushForces(Car& car);

namespace {

constexpr int SubSteps = 20;
constexpr int GhostSteps = 150;
constexpr float HalfPi = 1.57079633f;
// Litres of fuel per joule of engine work.
constexpr float FuelPerJoule = 1.75f * 3.3333333e-8f;

// A car that is not solid drifts at its last velocity.
void Drift(Car& car) {
    FixedVector d = {ToFixed(car.velocity.x * 0.01f), ToFixed(car.velocity.y * 0.01f),
                     ToFixed(car.velocity.z * 0.01f)};
    car.position = {WrapAdd(car.position.x, d.x), WrapAdd(car.position.y, d.y),
                    WrapAdd(car.position.z, d.z)};
    car.predictedPosition = car.position;
    CarCheckStartMoving(car);
}

// No car state for more than 150 steps: the car becomes a ghost.
bool GhostCheck(Car& car) {
    uint32_t since = car.stepCounter - car.lastStateStep;
    if (since <= GhostSteps) return false;
    car.ghostState = 1;
    car.ghostSeconds = float(since) * 0.01f;
    car.solid = 0;
    return true;
}

void Aerodynamics(Car& car) {
    const Matrix3& m = car.orientation;
    Vec3 right = Column(m, 0), forward = Column(m, 1), up = Column(m, 2);
    car.aeroForce = {};
    car.aeroTorque = {};
    for (int k = 0; k < 4; ++k) {
        AeroPoint& p = car.aero[k];
        if (!(p.flags & 1)) continue;
        Vec3 a = car.velocity - car.airPoints[k].airVelocity;
        float q = Dot(a, a);
        if (q <= 0.001f) {
            p.force = p.separated = {};
            if (k == 3) car.airSpeed = 0;
            continue;
        }
        float speed = std::sqrt(q);
        Vec3 d = a * (1.0f / speed);
        if (k == 3) car.airSpeed = speed;
        float front = Dot(d, forward);
        float s = front > 0 ? front * front : 0;
        Vec3 n = Cross(right, d);
        float nl = Length(n);
        n = nl > 0 ? n * (1.0f / nl) : up;
        float sine = Dot(n, forward);
        float e = sine >= 1 ? HalfPi : sine <= -1 ? -HalfPi : std::asin(sine);
        float lift = p.lift, drag = p.drag;
        if (k < 2) {
            float alpha = 2 * (p.angle - e);
            lift = (std::sin(alpha) * 1.03923f + 0.1f) * p.liftFactor;
            drag = ((1 - std::cos(alpha)) * 1.8f + 0.1f) * p.dragFactor;
        }
        Vec3 f = n * (lift * s * q) - d * (((drag - p.baseDrag) * s + p.baseDrag) * q);
        if (p.flags & 6) {
            p.separated = up * Dot(f, up);
            f = f - p.separated;
        } else {
            p.separated = {};
        }
        p.force = f;
        car.aeroForce = car.aeroForce + f;
        car.aeroTorque = car.aeroTorque + Cross(MulMat(m, p.position), f);
    }
}

Vec3 EngineAxis(const Car& car) {
    return MulMat(car.orientation, Vec3{car.engineSpin[0], car.engineSpin[1], car.engineSpin[2]});
}

// Forces of the wheels and the body's contacts (with `crush`, the extra push
// of body points pressed deep into a wall, whose torque is in the car's sum
// already), gravity on the sprung mass, and the velocity and momentum they
// give over h. A wheel's force acts where its tyre meets the road (the wheel
// centre while it is off the ground): the road's grip pulls at the bottom of
// the car, which is what moves the load between the wheels and rolls and
// pitches the body.
// bodyTouches: a body point has a contact plane this step (else only the
// wheels push, and the points' records are not read).
// The masses do not change within a step: the sprung weight, h over the
// mass and the inverse inertia's columns are worked out once for its
// sub-steps.
struct SubStepMasses {
    float sprungWeight; ///< N, the mass less the wheels' unsprung masses, times gravity
    float hPerMass;
    Columns3 inverseInertia;
};

SubStepMasses MassesForSubSteps(const Car& car, float h, float gravity) {
    float sprung = car.mass;
    for (const CarWheel& w : car.wheelStates) sprung -= w.unsprungMass;
    return {sprung * gravity, h / car.mass, ToColumns(car.inverseInertia)};
}

// pose: the sub-step's turned centre of mass, and the sprung centre turned
// as its first vector.
void SumAndIntegrateForces(Car& car, float h, const SubStepMasses& masses, const Vec3& crush,
                           bool bodyTouches, const SubStepPose& pose) {
    // In lanes, with the same operations in the same order as the Vec3 forms.
    const Lanes3 offset = ToLanes(car.subStepOffset);
    Lanes3 force = ToLanes(car.aeroForce) + ToLanes(crush);
    Lanes3 torque = ToLanes(car.torqueSum);
    for (const CarWheel& w : car.wheelStates) {
        const Lanes3 f = ToLanes(w.wheelForce);
        force = force + f;
        torque = torque + Cross(ToLanes(w.contact) - offset, f);
    }
    for (int i = 0; bodyTouches && i < car.PhysicsObject::pointCount; ++i) {
        const ContactPoint& p = car.PhysicsObject::points[i];
        if (!p.contactState) continue;
        const Lanes3 f = ToLanes(p.force);
        force = force + f;
        torque = torque + Cross(ToLanes(p.anchor) - offset, f);
    }
    const Lanes3 weight = ToLanes(Vec3{0, 0, masses.sprungWeight});
    force = force + weight;
    torque = torque + Cross(pose.first, weight);
    car.forceSum = ToVec3(force);
    car.torqueSum = ToVec3(torque);
    car.velocity = ToVec3(ToLanes(car.velocity) + force * masses.hPerMass);
    const Lanes3 c = pose.centre;
    car.angularMomentum = ToVec3(ToLanes(car.angularMomentum) + (torque - Cross(c, force)) * h);
    car.smoothedForce = ToVec3(ToLanes(car.smoothedForce) * 0.9f + force * 0.1f);
}

// Whether any body point found a contact plane in the last collision pass.
bool BodyTouches(const Car& car) {
    for (int i = 0; i < car.PhysicsObject::pointCount; ++i)
        if (car.PhysicsObject::points[i].contactKind) return true;
    return false;
}

// The body moves over h; the wheels and the body meet the contact planes
// interpolated for sub-step k, and their forces change the motion. A body
// without contact planes has none to interpolate, and no sub-step reads its
// points' contact records (every reader asks bodyTouches first): the last
// sub-step alone clears them and sets their friction anchors. Returns the
// engine's spin axis turned by the orientation the sub-step leaves
// (EngineAxis, in lanes).
Lanes3 MoveAndTouch(Car& car, float h, int k, int singleStep, float gravity, bool bodyTouches,
                    const SubStepMasses& masses) {
    const SubStepPose pose =
        IntegrateSubStep(car, h, &car.angularVelocity, masses.inverseInertia,
                         ToLanes(car.fuelSprungCentre), LoadLanes(car.engineSpin));
    CarInterpolateWheelPlanes(car, k);
    CarWheelForces(car, h, singleStep, gravity);
    bool last = singleStep || k == SubSteps - 1;
    if (bodyTouches) CarInterpolateBodyPlanes(car, k);
    if (bodyTouches || last) ContactForces(car, h, last);
    Vec3 crush = bodyTouches ? CarCrushForces(car) : Vec3{};
    SumAndIntegrateForces(car, h, masses, crush, bodyTouches, pose);
    return pose.second;
}

// Whether a body point had a contact plane in the step.
bool DrivenSubSteps(Car& car, float dt, float gravity, bool tractionActive) {
    CarDriverState& d = car.driver;
    float h = dt * 0.05f;
    float increment = (d.steerTarget - d.steerTargetPrevious) * 0.05f;
    d.steerInterpolated = d.steerTargetPrevious;
    d.steerTargetRate = increment / h;
    car.fuelUsed = 0;
    bool bodyTouches = BodyTouches(car);
    const SubStepMasses masses = MassesForSubSteps(car, h, gravity);
    // The engine's axis for the orientation each sub-step starts from: the
    // step's for the first, then as the sub-step before leaves it.
    Lanes3 engineAxis = ToLanes(EngineAxis(car));
    for (int k = 0; k < SubSteps; ++k) {
        d.steerInterpolated += increment;
        CarSteerSubStep(car, h);
        if (tractionActive) CarTractionSubStep(car);
        EngineClutchCoupling(car.engine);
        float power = 0;
        float net = EngineStep(car.engine, h, power, car.engineLimiter);
        car.torqueSum = ToVec3(engineAxis * net + ToLanes(car.aeroTorque));
        car.fuelUsed += h * power * FuelPerJoule;
        if (car.classId == 0) {
            Vec3 forward = Column(car.orientation, 1);
            float rightZ = car.orientation.m[2][0];
            if (car.speed < 4 && std::fabs(rightZ) < 0.5f) {
                float tau = (1 - car.speed * 0.25f) *
                            (rightZ * 2500 - Dot(car.angularVelocity, forward) * 500);
                car.torqueSum = car.torqueSum + forward * tau;
            }
        }
        engineAxis = MoveAndTouch(car, h, k, 0, gravity, bodyTouches, masses);
    }
    return bodyTouches;
}

void SingleSubStep(Car& car, float dt, float gravity, bool tractionActive) {
    CarDriverState& d = car.driver;
    d.steerInterpolated = d.steerTarget;
    d.steerTargetRate = (d.steerTarget - d.steerTargetPrevious) / dt;
    CarSteerSet(car);
    car.torqueSum = car.aeroTorque;
    if (tractionActive) CarTractionSubStep(car);
    EngineClutchCoupling(car.engine);
    float power = 0;
    if (d.gear == GearNeutral || car.engine.appliedClutch >= 0.5f)
        EngineStep(car.engine, dt, power, car.engineLimiter);
    else
        EngineStepCoupled(car.engine, power, car.engineLimiter);
    car.fuelUsed = dt * power * FuelPerJoule;
    MoveAndTouch(car, dt, SubSteps, 1, gravity, BodyTouches(car),
                 MassesForSubSteps(car, dt, gravity));
}

void PostStep(Car& car, RaceEntry* entry, float dt) {
    if (car.stopped) {
        int32_t activity = car.ControlActivity();
        if (std::abs(int64_t(activity) - car.restActivity) >= 512) {
            car.restActivity = activity;
            car.stopStep = car.stepCounter;
            car.idleMarker = 0;
        }
    }
    if (!car.previewCar) {
        float airflow = std::sqrt(car.airSpeed + 1);
        // A wheel's marks and smoke read no other wheel's tyre, so all the
        // tyres step before the first of them.
        std::vector<CarWheel>& wheels = car.wheelStates;
        if (wheels.size() == 4) {
            const WheelTyre* tyres[4];
            for (int i = 0; i < 4; ++i) tyres[i] = &car.axles[wheels[i].axleIndex].tyre;
            UpdateFourTyreTemperatures(wheels.data(), tyres, dt, airflow, car.driverless != 0);
        } else {
            for (CarWheel& w : wheels)
                UpdateTyreTemperatures(w, car.axles[w.axleIndex].tyre, dt, airflow,
                                       car.driverless != 0);
        }
        for (size_t i = 0; i < wheels.size(); ++i) {
            if (CarRace.tyreMark) CarRace.tyreMark(car, int(i));
            if (CarRace.smoke) CarRace.smoke(car, int(i));
        }
    }
    car.speed = Length(car.velocity);
    car.engineSpeed = car.engine.speed;
    car.smoothedAcceleration = car.smoothedAcceleration * 0.9f + car.forceSum * (0.1f / car.mass);
    if (!car.driverless) {
        Vec3 forward = Normalised(Column(car.orientation, 1));
        Vec3 up = Column(car.orientation, 2);
        Vec3 right = Normalised(Cross(forward, up));
        up = Cross(right, forward);
        SetColumn(car.orientation, 0, right);
        SetColumn(car.orientation, 1, forward);
        SetColumn(car.orientation, 2, up);
        if (entry && CarRace.periodicChecks) CarRace.periodicChecks(*entry, car);
    }
    float g = 1.0f / (car.mass * 9.81f);
    car.accelerationG = {Dot(Column(car.orientation, 0), car.smoothedForce) * g,
                         Dot(Column(car.orientation, 1), car.smoothedForce) * g,
                         Dot(Column(car.orientation, 2), car.smoothedForce) * g};
    if (CarRace.updateRoute) CarRace.updateRoute(car, dt, car.singleStep ? 0 : 1);
    if (CarRace.wheelsOnRoad && CarRace.invalidateHotLap && !CarRace.wheelsOnRoad(car))
        CarRace.invalidateHotLap(car, 0);
    if (!car.singleStep) {
        car.odometer += FixedToFloat(car.distanceMoved);
        if (CarRace.accumulateDistance) CarRace.accumulateDistance(car, dt);
    }
}

} // namespace

int CarCheckStartMoving(Car& car) {
    if (car.startCounter < 100) {
        ++car.startCounter;
        return 0;
    }
    float threshold = car.stopped ? 1.0f : 0.6f;
    bool below = car.speed < threshold;
    if (below == (car.stopped != 0)) return 1;
    if (below) {
        car.stopped = 1;
        car.stopStep = car.stepCounter;
        car.raceStopStep = car.stepCounter;
        car.idleMarker = 0;
        car.restActivity = car.ControlActivity();
    } else {
        // A false start is the race's to judge (its false start watch).
        car.stopped = 0;
    }
    return 1;
}

float CarYawRate(const Car& car) {
    return Dot(car.angularVelocity, Column(car.orientation, 2));
}

void CarLightEvent(Car&, int, int) {}

void CarResetWheels(Car& car) {
    EngineCoolClutch(car.engine);
    if (car.skipWheels) return;
    for (CarWheel& w : car.wheelStates)
        UpdateTyreTemperatures(w, car.axles[w.axleIndex].tyre, 0.01f, 1.0f, false);
}

void RemoteCarStep(Car& car) {
    if (GhostCheck(car)) return;
    if (car.solid) Drift(car);
}

void CarStep(Car& car, float dt, float gravity) {
    if (car.msCountdown >= 1) car.msCountdown -= 10;
    if (car.progress.splitDisplayCountdown > 0) car.progress.splitDisplayCountdown -= 10;
    if (car.driverless) {
        if (car.ghostState == -1) return;
        GhostCheck(car);
        if (!car.solid) {
            // A car that is not solid drifts at its last velocity, a ghost too.
            Drift(car);
            if (CarRace.updateRoute) CarRace.updateRoute(car, dt, 0);
            return;
        }
    }
    RaceEntry* entry = !car.driverless && CarRace.findEntry ? CarRace.findEntry(car) : nullptr;
    if (!PhysicsCatchUp && CarRace.indicatorPhase) CarRace.indicatorPhase(car);
    int moving = CarCheckStartMoving(car);
    if (entry && CarRace.updatePitLane)
        CarRace.updatePitLane(*entry, car, dt, moving);
    else if (moving)
        CarGearSelection(car); // no pit lane rules: the gearbox answers the driver directly

    CarControlToggles(car);
    if (entry && CarRace.toggleAid) CarRace.toggleAid(*entry, car);
    if (!car.previewCar && CarRace.isAtRest && CarRace.isAtRest(car)) {
        if (CarRace.clearMotion) CarRace.clearMotion(car);
        return;
    }
    if (car.halted) {
        if (CarRace.handleHalt) CarRace.handleHalt(car);
        return;
    }
    CarControlPedals(car, dt);

    CarDriverState& d = car.driver;
    d.steerTargetPrevious = d.steerTarget;
    d.steerTarget = CarSteerAngle(car, car.controls[CarWordSteer]);
    Aerodynamics(car);

    EngineModel& engine = car.engine;
    if (engine.running && car.fuel <= 0) EngineStop(engine);
    bool ignitionCut = false;
    if (d.ignitionCutTimer > 0) {
        d.ignitionCutTimer = std::max(0.0f, d.ignitionCutTimer - dt);
        if (engine.running) {
            engine.running = 0;
            ignitionCut = true;
        }
    }
    if (d.gear != d.lastSeenGear) {
        if (d.gear != GearNeutral) ++car.gearChanges;
        d.lastSeenGear = d.gear;
    }
    engine.totalRatio = CarGearRatio(car, d.gear) * car.finalDrive;
    d.tcFactor = 1;
    car.engineLimiter = 1;
    CarTractionDecision(car);
    bool tractionActive = d.tcActive != 0;
    d.steerTorqueTotal = 0;

    if (!car.singleStep) {
        const bool bodyTouched = DrivenSubSteps(car, dt, gravity, tractionActive);
        // Untouched, every point leaves the step without a contact state and
        // the pass would only clear marks, which are clear without impactMarks.
        if (entry && CarRace.collectImpactDamage && (bodyTouched || car.impactMarks))
            CarRace.collectImpactDamage(*entry, car);
        car.fuel = std::max(0.0f, car.fuel - car.fuelUsed);
        engine.smoothedBoost = engine.smoothedBoost * 0.95f + engine.boost * 0.05f;
        d.steerTorqueTotal *= 0.05f;
    } else {
        SingleSubStep(car, dt, gravity, tractionActive);
        car.fuel = std::max(0.0f, car.fuel - car.fuelUsed);
        engine.smoothedBoost = std::max(0.0f, engine.boost);
    }

    if (ignitionCut) engine.running = 1;
    if (!(car.tractionControl & AidTractionInSubSteps)) {
        if (d.tcFactor != 1) d.tcFactor = 2;
    } else {
        engine.appliedThrottle = d.tcThrottle;
    }
    car.Integrate();
    if (PhysicsCatchUp) return;
    PostStep(car, entry, dt);
}

void Car::Step(float dt, float gravity) {
    CarStep(*this, dt, gravity);
}

// A resting car still blinks its indicators and answers its device
// buttons; an engine started here wakes it at the next step.
void Car::RestingStep() {
    if (CarRace.indicatorPhase) CarRace.indicatorPhase(*this);
    if (driverless) return;
    RaceEntry* entry = CarRace.findEntry ? CarRace.findEntry(*this) : nullptr;
    if (entry && CarRace.toggleAid) CarRace.toggleAid(*entry, *this);
    CarResetWheels(*this);
    engineSpeed = engine.speed;
}

int32_t Car::ControlActivity() const {
    const uint16_t* w = controls;
    int32_t sum = int32_t(w[CarWordSteer]) + w[CarWordThrottle] + w[CarWordBrake] +
                  w[CarWordClutch] + w[CarWordHandbrake];
    if (w[CarWordShiftUp] || w[CarWordShiftDown] || w[CarWordHorn] || w[CarWordFlash]) sum += 1024;
    return sum;
}

uint16_t Car::IgnitionRequest() const {
    return controls[CarWordIgnition];
}
