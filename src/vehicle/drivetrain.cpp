// The drivetrain of one sub-step: clutch, gearbox, centre split and axle
// differentials, then brakes, steering angles and the tyre model per wheel;
// and the automatic gear-change decision.
#include "vehicle/drivetrain.h"

#include "vehicle/car_physics_view.h"
#include "vehicle/tyre_contact.h"

#include <algorithm>
#include <cmath>

namespace {

struct AxleTorques {
    float rear = 0, front = 0;
};

float MeanAxleSpeed(const Car& car, int axle) {
    const CarAxle& a = car.axles[axle];
    float sum = 0;
    int n = 0;
    for (int i : a.wheel)
        if (i >= 0 && i < CarWheelCount(car)) sum += SimWheel(car, i).angularSpeed, ++n;
    return n ? sum / float(n) : 0;
}

AxleTorques SplitDrive(const Car& car, float u) {
    AxleTorques t;
    if (car.driveByte == 0 || car.driver.gear == GearNeutral) return t;
    if (car.driveByte == 1) {
        t.rear = u;
    } else if (car.driveByte == 2) {
        t.front = u;
    } else {
        t.rear = u * 0.5f * car.axles[0].torqueFactor;
        t.front = u * 0.5f * car.axles[1].torqueFactor;
        if (car.setup.centreViscousOn == 1) {
            float c = (MeanAxleSpeed(car, 1) - MeanAxleSpeed(car, 0)) *
                      float(car.setup.centreViscousFactor);
            t.rear += c;
            t.front -= c;
        }
    }
    return t;
}

// The drive torques of a two-wheel axle by its differential type.
void Differential(Car& car, int axle, float torque, float h) {
    const CarAxleSetup& block = car.setup.axles[axle];
    CarWheel& left = SimWheel(car, car.axles[axle].wheel[0]);
    CarWheel& right = SimWheel(car, car.axles[axle].wheel[1]);
    float t = torque * 0.5f, l = t, r = t;
    if (block.diffType == 2) {
        float d = (right.angularSpeed - left.angularSpeed) * float(block.viscousFactor);
        l = t + d, r = t - d;
    } else if (block.diffType == 3) {
        float lock = t >= 0 ? block.lockPower * t * 0.01f : block.lockCoast * t * -0.01f;
        bool leftSlower = left.angularSpeed <= right.angularSpeed;
        if (block.diffPreload) {
            CarWheel& fast = leftSlower ? right : left;
            CarWheel& slow = leftSlower ? left : right;
            lock += float(block.diffPreload) * 5;
            lock = std::min(lock, (fast.angularSpeed - slow.angularSpeed) * fast.rotationalInertia *
                                      0.5f / h);
        }
        l = leftSlower ? t + lock : t - lock;
        r = leftSlower ? t - lock : t + lock;
    }
    left.torqueSum = l;
    right.torqueSum = r;
}

void AxleDrive(Car& car, int axle, float torque, float h) {
    const CarAxle& a = car.axles[axle];
    int n = CarWheelCount(car);
    if (!a.inUse) {
        if (a.wheel[0] >= 0 && a.wheel[0] < n) SimWheel(car, a.wheel[0]).torqueSum = torque;
        return;
    }
    if (a.wheel[0] >= n || a.wheel[1] >= n) return;
    CarWheel& left = SimWheel(car, a.wheel[0]);
    CarWheel& right = SimWheel(car, a.wheel[1]);
    float roll = (right.compression - left.compression) * car.setup.axles[axle].antiRoll;
    left.antiRollForce = roll;
    right.antiRollForce = -roll;
    if (!car.wheels[size_t(a.wheel[0])].driven) {
        left.torqueSum = right.torqueSum = 0;
        return;
    }
    Differential(car, axle, torque, h);
}

} // namespace

namespace {

// What a wheel's steer angle reads of the steering, the same for every wheel
// of a sub-step.
struct SteerGeometry {
    float angle;         ///< the steering's angle
    float parallelAngle; ///< the parallel share of that angle
    float ackermannShare;
    float turnRadius;
    float wheelbase;
    int side; ///< of the turn, as CarDriverState::steerSide
};

SteerGeometry MakeSteerGeometry(const Car& car) {
    const CarDriverState& d = car.driver;
    float p = car.setup.parallelSteer * 0.01f;
    return {d.steerAngle, p * d.steerAngle, 1 - p, d.turnRadius, car.wheelbase, d.steerSide};
}

inline float WheelSteerAngle(const Car& car, const SteerGeometry& g, int i) {
    const CarWheelSetup& ws = car.wheels[size_t(i)];
    float angle = 0;
    if (ws.axle == 1) {
        if (ws.side == 0) {
            angle = g.angle;
        } else {
            float x = SimWheel(car, i).position.x, ackermann = 0;
            if (g.side == 1)
                ackermann = std::atan(g.wheelbase / (g.turnRadius + x));
            else if (g.side == 2)
                ackermann = -std::atan(g.wheelbase / (g.turnRadius - x));
            angle = g.parallelAngle + g.ackermannShare * ackermann;
        }
    }
    return angle + ws.toe * float(ws.side);
}

} // namespace

float CarWheelSteerAngle(const Car& car, int i) {
    return WheelSteerAngle(car, MakeSteerGeometry(car), i);
}

float CarWheelBrakeTorque(const Car& car, int i) {
    const CarWheelSetup& ws = car.wheels[size_t(i)];
    const CarDriverState& d = car.driver;
    float most = ws.brakeTorque, torque = d.brake * most + 0.1f;
    if (i < CarAidWheels) {
        if (d.tcBrake[i]) torque += d.tcBrake[i] * most * 0.01f;
        if (d.absRelease[i]) torque = (100 - d.absRelease[i]) * d.brake * most * 0.01f + 0.1f;
    }
    if (ws.axle == 0) torque += d.handbrake * car.setup.brakeTorque;
    return torque;
}

namespace {

// n: the car's wheel count (CarWheelCount).
void RigidAxles(Car& car, int n) {
    for (const CarAxle& a : car.axles) {
        if (!a.inUse || !a.locked || a.wheel[0] >= n || a.wheel[1] >= n) continue;
        CarWheel& l = SimWheel(car, a.wheel[0]);
        CarWheel& r = SimWheel(car, a.wheel[1]);
        float speed = (l.angularSpeed + r.angularSpeed) * 0.5f;
        float turn = (l.lastTurn + r.lastTurn) * 0.5f;
        // The tyre model has turned each wheel by its own rotation; both take
        // the left wheel's angle before it, turned by the shared rotation.
        l.spinAngle = r.spinAngle = l.spinAngle - l.lastTurn + turn;
        l.angularSpeed = r.angularSpeed = speed;
        l.lastTurn = r.lastTurn = turn;
    }
}

} // namespace

void CarDriveFromWheels(Car& car, float sum, float h, int singleStep) {
    EngineModel& e = car.engine;
    CarDriverState& d = car.driver;
    int n = car.drivenWheels;
    // The mean turn of a driven wheel. A quotient by a power of two is the
    // product by its exact inverse, which rounds alike; the inverse does not
    // wait for the wheels.
    const float mean = !n ? 0 : (n & (n - 1)) == 0 ? sum * (1.0f / float(n)) : sum / float(n);
    d.wheelDriveSpeed = n ? std::fabs(mean / h * car.finalDrive) : 0;
    if (d.gear == GearNeutral || !n) {
        e.driveAngle = e.crankAngle;
        return;
    }
    float v = mean * e.totalRatio;
    e.driveAngle += v;
    d.driveSideSpeed = v / h;
    if (singleStep && e.appliedClutch < 0.5f) {
        e.crankAngle += v;
        e.speed = std::max(0.0f, v / h);
    }
}

namespace {

// Power at the crank for the gear decision.
float PowerAt(const EngineModel& e, float x) {
    float g = (e.flags & EngineTurbo) ? e.maxBoost + 1 : 1;
    return (EngineTorqueAt(e, x) * g + EngineFrictionAt(e, x)) * x;
}

bool DrivenWheelsGrip(const Car& car) {
    for (int i = 0; i < CarWheelCount(car); ++i) {
        if (!car.wheels[size_t(i)].driven) continue;
        const CarWheel& w = SimWheel(car, i);
        if (!WheelInContact(w) || w.combinedSlip > WheelPeakSlip(w)) return false;
    }
    return true;
}

// Above the speed of most power (or on the limiter) in a gear below the top:
// where the automatic gearbox considers shifting up.
bool UpshiftRange(const Car& car, float s) {
    const EngineModel& e = car.engine;
    int gear = car.driver.gear;
    // An engine whose power peaks on its limiter (the scan of the curve does
    // not see the limiter) still shifts up there instead of staying in gear.
    return gear >= GearFirst && gear < car.gearCount - 1 &&
           (s > e.maxPowerSpeed || s > 0.99f * e.revLimit);
}

} // namespace

float CarGearRatio(const Car& car, int gear) {
    if (gear == GearNeutral || gear < 0 || gear > 8) return 0;
    if (gear == GearReverse) return car.gearRatio[0] != 0 ? car.gearRatio[0] : -car.gearRatio[1];
    return car.gearRatio[gear - 1];
}

void EngineClutchCoupling(EngineModel& e) {
    if (e.totalRatio == 0) {
        e.clutchTorque = 0;
        e.slipping = 0;
        return;
    }
    float f = (1 - e.appliedClutch) * (1 - e.clutchHeat) * e.maxClutchTorque;
    if (e.slipping) f *= 0.9f;
    float a = (e.crankAngle - e.driveAngle) * e.clutchStiffness;
    float moved = 0;
    if (a > f) {
        moved = (a - f) / e.clutchStiffness;
        e.driveAngle += moved;
        e.clutchTorque = f;
        e.slipping = 1;
    } else if (a < -f) {
        moved = (-f - a) / e.clutchStiffness;
        e.driveAngle -= moved;
        e.clutchTorque = -f;
        e.slipping = 1;
    } else {
        e.clutchTorque = a;
        e.slipping = 0;
    }
    if (e.slipping) {
        e.clutchHeat += (1 - e.appliedClutch) * (1 - e.clutchHeat) * moved * 0.0002f;
    } else if (e.clutchHeat != 0) {
        e.clutchHeat = e.clutchHeat <= 0.0002f ? 0 : e.clutchHeat * 0.999998f;
    }
}

void CarDriveTorques(Car& car, float h) {
    const EngineModel& e = car.engine;
    float u = car.driveFactor * e.clutchTorque * e.totalRatio;
    AxleTorques axle = SplitDrive(car, u);
    AxleDrive(car, 0, axle.rear, h);
    AxleDrive(car, 1, axle.front, h);
}

void CarWheelForces(Car& car, float h, int singleStep, float gravity) {
    CarDriverState& d = car.driver;
    d.steerTorque = 0;
    // The wheels' forces add up in registers, not in the driver record.
    Vec3 forceTotal = {0, 0, 0};
    CarDriveTorques(car, h);
    float sum = 0, invH = 1 / h;
    // The same for every wheel of the sub-step.
    const TyreFrame frame = MakeTyreFrame(CarOrientation(car));
    const Lanes3 offset = ToLanes(CarSubStepOffset(car));
    const SteerGeometry steering = MakeSteerGeometry(car);
    // The hub is the wheel's steering pivot for the present compression. It
    // goes from its register straight into the call: by way of a general
    // register it would reach the tyre model, which waits for it, later.
    auto steer = [&](int i, TyreCall& k) {
        CarWheel& w = SimWheel(car, i);
        k.wheel = &w;
        k.tyre = &AxleTyre(car, car.wheels[size_t(i)].axle);
        w.steerAngle = WheelSteerAngle(car, steering, i);
        StoreVec3(k.hub, MulMat(frame.columns, ToLanes(w.pivotPosition)) + offset);
        k.brakeTorque = CarWheelBrakeTorque(car, i);
        k.wheelForce = Vec3{0, 0, 0};
    };
    // k.wheelForce: the tyre model's vector for this wheel alone.
    auto gather = [&](int i, const TyreCall& k) {
        const CarWheelSetup& ws = car.wheels[size_t(i)];
        forceTotal = forceTotal + k.wheelForce;
        if (ws.driven) sum += car.axles[ws.axle].torqueFactor * k.wheel->lastTurn;
    };
    const int count = CarWheelCount(car);
    if (!singleStep && count == 4) {
        // The four wheels' tyres side by side: the suspensions first (each
        // reads only its own wheel), then the steering, then the tyres in
        // wheel order.
        CarWheel* const wheels[4] = {&SimWheel(car, 0), &SimWheel(car, 1), &SimWheel(car, 2),
                                     &SimWheel(car, 3)};
        const WheelTyre* const tyres[4] = {
            &AxleTyre(car, car.wheels[0].axle), &AxleTyre(car, car.wheels[1].axle),
            &AxleTyre(car, car.wheels[2].axle), &AxleTyre(car, car.wheels[3].axle)};
        FreeSuspensions(wheels, tyres, h);
        TyreCall calls[4];
        for (int i = 0; i < 4; ++i) steer(i, calls[i]);
        UpdateCarTyres(calls, frame, d.steerTorque, h, invH, gravity, car, car.driverless != 0);
        for (int i = 0; i < 4; ++i) gather(i, calls[i]);
    } else {
        for (int i = 0; i < count; ++i) {
            CarWheel& w = SimWheel(car, i);
            if (!singleStep && w.suspensionType != 0)
                FreeSuspension(w, AxleTyre(car, car.wheels[size_t(i)].axle), h);
            TyreCall k;
            steer(i, k);
            UpdateTyreContact(*k.wheel, *k.tyre, frame, k.hub, k.brakeTorque,
                              singleStep ? nullptr : &d.steerTorque, h, invH, gravity, car,
                              k.wheelForce, car.driverless != 0);
            gather(i, k);
        }
    }
    d.wheelForceTotal = forceTotal;
    d.steerTorqueTotal += d.steerTorque;
    RigidAxles(car, count);
    CarDriveFromWheels(car, sum, h, singleStep);
}

float EngineSpeedFromWheels(const Car& car) {
    return EngineSpeedAtRoadSpeed(car, CarSpeed(car));
}

float EngineSpeedAtRoadSpeed(const Car& car, float speed) {
    float r = AxleTyreRadius(car, 0);
    return r > 0 ? speed * car.engine.totalRatio / r : 0;
}

bool AutoGearHeldBySlip(const Car& car, float s) {
    return UpshiftRange(car, s) && car.engine.appliedClutch <= 0.05f && !DrivenWheelsGrip(car);
}

int AutoGearDecision(const Car& car, float s) {
    const EngineModel& e = car.engine;
    int gear = car.driver.gear;
    if (0.75f * e.idleSpeed > s && gear > GearFirst && e.appliedThrottle > 0.5f) return 1;
    if (gear == GearNeutral || e.appliedClutch > 0.75f) return 0;
    float ratio = CarGearRatio(car, gear);
    if (UpshiftRange(car, s)) {
        if (e.appliedClutch > 0.05f) return 0;
        // Slipping driven wheels keep the gear (the engine runs fast because
        // the wheels spin, not because the car does), but not for longer
        // than AutoGearSlipSteps: in a long fast corner the tyres slip all
        // the way round, and the limiter must not hold the car back for ever.
        if (!DrivenWheelsGrip(car) && car.driver.slipHold < AutoGearSlipSteps) return 0;
        if (s > 0.99f * e.revLimit) return 2;
        return PowerAt(e, s * CarGearRatio(car, gear + 1) / ratio) > PowerAt(e, s) ? 2 : 0;
    }
    if (gear <= GearFirst || s >= e.maxPowerSpeed) return 0;
    float x = s * CarGearRatio(car, gear - 1) / ratio;
    // Never down onto the limiter, where the gearbox would shift straight
    // back up (an engine whose power peaks at its limit).
    return PowerAt(e, x) > PowerAt(e, s) && x < e.maxPowerSpeed && x <= 0.99f * e.revLimit ? 1 : 0;
}
