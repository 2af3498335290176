// The control words become applied pedal, clutch and handbrake states once per
// car step, and the driver aids act on them.
#include "vehicle/car_controls.h"

#include "vehicle/car_class.h"
#include "vehicle/car_physics_view.h"
#include "vehicle/drivetrain.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// The light hook of the car step.
void CarLightEvent(Car& car, int light, int on);

namespace {

constexpr float Step = 0.01f;                ///< s, one car step
constexpr float PedalScale = 1.5259022e-05f; ///< 1 / 65535
constexpr float SlewPerStep = 0.2f;
// The anti-lock brakes: a wheel turning slower than 0.8 of the reference
// speed is locking; each step it stays so, 20 more percent of its brake is
// released, and once it turns again the brake comes back by 5 percent a step.
// The release settles where the brake holds the tyre near its best grip.
constexpr float AbsLimit = 0.8f;
constexpr int AbsReleaseStep = 20;
constexpr int AbsApplyStep = 5;
// Brake help: a window of 0.2 s over which the pedal's limit falls from 1 to
// a third while the tyres slide; it climbs back at the same rate while they
// grip.
constexpr float BrakeHelpWindow = 0.2f; ///< s
constexpr float BrakeHelpFall = 0.667f;
constexpr float BrakeHelpFloor = 0.333f;
constexpr float BrakeHelpReturn = 1;
// The most lean the two-wheeler asks for (its sine): what its tyres carry
// with room for the lean's swing past its aim, less at speed, where the
// rear tyre's drive against the drag leaves less grip for the turn (37
// degrees up to 60 km/h, 27 degrees at 150 km/h and less above).
constexpr float BalanceLeanSlow = 0.6f;
constexpr float BalanceLeanFast = 0.46f;
constexpr float BalanceSlowSpeed = 16.7f; ///< m/s
constexpr float BalanceFastSpeed = 41.7f; ///< m/s
constexpr float BalanceLeanFloor = 0.3f;
// Above this speed the balance steering's step no longer shrinks with the
// speed: a slower loop lets the bike weave at 150 km/h and lays it down.
constexpr float BalanceStepSpeed = 15; ///< m/s

float Word(const Car& car, CarControlWord index) {
    return float(car.controls[index]) * PedalScale;
}

float Approach(float value, float target, float limit) {
    if (target > value + limit) return value + limit;
    if (target < value - limit) return value - limit;
    return target;
}

// The four bytes of an aid cleared in one store (the compiler makes a call
// of a fill this small).
void ClearAidBytes(uint8_t (&bytes)[CarAidWheels]) {
    constexpr uint8_t zeros[CarAidWheels] = {};
    std::memcpy(bytes, zeros, sizeof bytes);
}

float CountDown(float timer, float dt) {
    return std::max(0.0f, timer - dt);
}

bool Help(const Car& car, int word) {
    return car.helpWords[word] != 0;
}

float ShiftTime(const Car& car) {
    return car.shiftTimes[0];
}

void SetLight(Car& car, uint8_t& latch, int light, bool on) {
    if (latch == uint8_t(on)) return;
    latch = uint8_t(on);
    CarLightEvent(car, light, on ? 1 : 0);
}

// The automatic clutch opens while the engine is near idle so that
// the car pulls away without stalling: it closes as the engine speeds up from
// 1.25 x idle to the launch speed (2/3 of the speed of most torque at full
// throttle). An engine without an idle speed (the race classes) is a race
// launch instead: the clutch slips to hold the engine between 0.9 and 1 x the
// speed of most torque, where it gives the wheels the most it can.
float AutoClutchLaunch(const Car& car, float t) {
    const EngineModel& e = car.engine;
    float idle = e.idleSpeed;
    if (e.speed - idle < idle * 0.25f) return 1;
    float launch = AutoClutchLaunchSpeed(car, t);
    float floor = idle > 0 ? 1.25f * idle : 0.9f * launch;
    float top = launch - floor;
    if (!(top > 0)) return 0;
    return std::clamp(1 - (e.speed - floor) / top, 0.0f, 1.0f);
}

float ThrottleTarget(const Car& car, float t) {
    const EngineModel& e = car.engine;
    float f = 0;
    if (e.speed < e.idleSpeed) f = 1 - e.speed / e.idleSpeed;
    if (t >= f) f = std::min(t, 1.0f);
    if (car.driver.pitLimiter) {
        float l = car.driver.pitLimiter * 0.2777778f, b = l / 8;
        float v = CarSpeed(car);
        if (v > l - b) f = std::max(0.0f, f * (1 - (v - l + b) / b));
    }
    return f;
}

// The gear-change cuts and blip.
void ShiftThrottle(Car& car, float dt) {
    CarDriverState& d = car.driver;
    float& throttle = car.engine.appliedThrottle;
    if (d.throttleCutTimer > 0) {
        throttle = 0;
        d.throttleCutTimer = CountDown(d.throttleCutTimer, dt);
    }
    if (d.upshiftWait) {
        if (EngineSpeedFromWheels(car) >= car.engine.speed)
            d.upshiftWait = 0;
        else
            throttle = 0;
    }
    if (d.blipTimer > 0) {
        float blipTime = car.shiftTimes[2];
        if (blipTime > 0) throttle = std::max(throttle, d.blipTimer / blipTime * 0.5f);
        d.blipTimer = CountDown(d.blipTimer, dt);
    }
}

// Whether every axle with wheels has none in contact below twice its peak
// slip. (While one axle still grips, less pedal would take more brake from
// it than the sliding one gains.)
bool EveryAxleSliding(const Car& car) {
    bool sliding = false;
    for (const CarAxle& axle : car.axles) {
        bool any = false, gripping = false;
        for (int i : axle.wheel) {
            if (i < 0 || i >= CarWheelCount(car)) continue;
            any = true;
            const CarWheel& w = SimWheel(car, i);
            if (WheelInContact(w) && w.combinedSlip < 2 * WheelPeakSlip(w)) gripping = true;
        }
        if (any && gripping) return false;
        sliding = sliding || any;
    }
    return sliding;
}

// Brake help. A window opens when every axle slides; its limit
// falls from the full pedal towards a third of it while they still slide,
// and climbs back as fast once one grips again, so that the brake settles
// near the tyres' best grip. (A limit that went on falling after the tyres
// gripped again, or that fell while an axle still gripped, stopped the car
// later than locked wheels did.)
// The anti-lock brakes already keep every wheel turning; with them working
// brake help stands aside, as it would only take brake from gripping wheels.
float BrakeTarget(Car& car, float dt) {
    CarDriverState& d = car.driver;
    float b = Word(car, CarWordBrake);
    if (!Help(car, HelpBrakeHelp) || car.driverless || d.absFitted) return b;
    bool open = d.brakeHelpTimer > 0;
    CarBrakeHelpCheck(car);
    if (d.brakeHelpTimer > 0) {
        b = std::min(b, d.brakeHelpTimer * BrakeHelpFall / BrakeHelpWindow + BrakeHelpFloor);
        if (!open || EveryAxleSliding(car))
            d.brakeHelpTimer = CountDown(d.brakeHelpTimer, dt);
        else if ((d.brakeHelpTimer += dt * BrakeHelpReturn) >= BrakeHelpWindow)
            d.brakeHelpTimer = 0; // back at the full pedal: the window closes
    }
    return b;
}

// A parked car or one held for pit work keeps its brakes on and its
// clutch open.
void Holding(Car& car) {
    CarDriverState& d = car.driver;
    bool parked = car.driverless && d.parked;
    bool pitWork = !car.driverless && d.pitWorkStage;
    if (!parked && !pitWork) return;
    d.brake = std::max(d.brake, CarStopped(car) ? 0.125f : 0.5f);
    if (parked || d.pitLaneState != 4) d.clutchTimer = ShiftTime(car);
}

// A little throttle on the overrun takes part of the engine braking
// away.
void EngineBrakeReduction(Car& car) {
    EngineModel& e = car.engine;
    int percent = car.setup.engineBrakeReduction;
    if (!(car.tractionControl & AidEngineBrakeReduction) || car.driver.tcFactor != 1 || !percent ||
        car.driver.gear < GearFirst || e.appliedClutch >= 0.05f)
        return;
    float t = EngineTorqueAt(e, e.speed);
    if (t > 1)
        e.appliedThrottle = std::max(e.appliedThrottle,
                                     std::fabs(EngineFrictionAt(e, e.speed) * percent * 0.01f / t));
}

void TurningRadius(Car& car) {
    CarDriverState& d = car.driver;
    if (d.steerAngle > 0.00001f) {
        d.steerSide = 1;
        d.turnRadius = car.wheelbase / std::tan(d.steerAngle);
    } else if (d.steerAngle < -0.00001f) {
        d.steerSide = 2;
        d.turnRadius = car.wheelbase / std::tan(-d.steerAngle);
    } else {
        d.steerSide = 0;
    }
}

float SteerLock(const Car& car) {
    return float(car.setup.steerLock) * 3.14159265f / 180;
}

} // namespace

float AutoClutchLaunchSpeed(const Car& car, float throttle) {
    const EngineModel& e = car.engine;
    float idle = e.idleSpeed;
    return idle > 0 ? std::max(throttle * e.maxTorqueSpeed * 0.667f, idle * 1.5f)
                    : throttle * e.maxTorqueSpeed;
}

float AutoClutchThrottleFor(const Car& car, float engineSpeed) {
    const EngineModel& e = car.engine;
    float perThrottle = e.maxTorqueSpeed * (e.idleSpeed > 0 ? 0.667f : 1.0f);
    return perThrottle > 0 ? std::clamp(engineSpeed / perThrottle, 0.0f, 1.0f) : 1.0f;
}

void CarResetDriver(Car& car) {
    CarDriverState& d = car.driver;
    CarDriverState rest;
    rest.absFitted = d.absFitted;
    rest.pitLimiter = d.pitLimiter;
    rest.pitWorkStage = d.pitWorkStage;
    rest.pitLaneState = d.pitLaneState;
    rest.parked = d.parked;
    d = rest;
}

float CarSteerAngle(const Car& car, uint16_t steerWord) {
    return -(float(steerWord) - 32768) / 32768 * SteerLock(car);
}

void CarControlToggles(Car& car) {
    CarDriverState& d = car.driver;
    const EngineModel& e = car.engine;
    float shift = ShiftTime(car);
    if (Help(car, HelpAutoClutch) && d.gear != GearNeutral && e.speed < 0.75f * e.idleSpeed)
        d.clutchTimer = shift;
    float c = Word(car, CarWordClutch);
    if (d.clutchTimer > 0) {
        float f = d.clutchTimer >= shift / 2 ? 1 : d.clutchTimer / (shift / 2);
        c = std::max(c, f);
        d.clutchTimer = CountDown(d.clutchTimer, Step);
    }
    d.clutchTarget = c;
    bool hold =
        CarStopped(car) && d.handbrake > 0.1f && (d.gear == GearNeutral || e.appliedClutch > 0.9f);
    d.handbrake = hold ? 1 : Word(car, CarWordHandbrake);
}

void CarControlPedals(Car& car, float dt) {
    CarDriverState& d = car.driver;
    EngineModel& e = car.engine;
    float t = Word(car, CarWordThrottle);
    d.throttleInput = t;
    float c = d.clutchTarget;
    if (Help(car, HelpAutoClutch) && d.gear != GearNeutral && d.driveSideSpeed < 1.1f * e.speed)
        c = std::max(c, AutoClutchLaunch(car, t));
    e.appliedClutch = Approach(e.appliedClutch, c, SlewPerStep);
    e.appliedThrottle = Approach(e.appliedThrottle, ThrottleTarget(car, t), SlewPerStep);
    ShiftThrottle(car, dt);
    d.brake = Approach(d.brake, BrakeTarget(car, dt), SlewPerStep);
    Holding(car);
    EngineBrakeReduction(car);
    if (d.absFitted) CarAbsUpdate(car, dt);
    if (car.classId != ClassP1) SetLight(car, d.brakeLight, CarLightBrake, d.brake >= 0.05f);
    SetLight(car, d.reverseLight, CarLightReverse, d.gear == GearReverse);
    SetLight(car, d.flashLight, CarLightFlash, car.controls[CarWordFlash] != 0);
}

void CarTractionDecision(Car& car) {
    CarDriverState& d = car.driver;
    const EngineModel& e = car.engine;
    d.tcActive = (car.tractionControl & AidTractionControl) && !car.tcOff &&
                 e.appliedThrottle > 0.1f && d.throttleInput > 0.1f && e.totalRatio > 1 &&
                 e.appliedClutch < 0.5f && CarSpeed(car) > float(car.setup.tcMinSpeed);
    d.tcThrottle = e.appliedThrottle;
    if (!d.tcActive) ClearAidBytes(d.tcBrake);
}

void CarTractionSubStep(Car& car) {
    CarDriverState& d = car.driver;
    if (!d.tcActive) return;
    float s = car.setup.tcSlip * 0.001f;
    float free = 0;
    bool any = false;
    for (int i = 0; i < CarWheelCount(car); ++i) {
        if (car.wheels[size_t(i)].driven) continue;
        float w = SimWheel(car, i).angularSpeed;
        free = any ? std::max(free, w) : w;
        any = true;
    }
    if (!any || !(free > 0.001f)) return;
    // The driven wheels' speed is the gearbox input's: while the clutch slips
    // (a launch) the engine runs ahead of the wheels without any wheel spin.
    float r = car.tyreRatio * car.driver.driveSideSpeed / (free * car.engine.totalRatio);
    float cut = 0;
    if (r > 1 + s) {
        cut = r > 1 + 1.5f * s ? 1 : (r - (1 + s)) / (0.5f * s);
        float low = float(car.setup.tcMinSpeed), v = CarSpeed(car);
        if (v < 1.5f * low) cut *= (v - low) / (0.5f * low);
    }
    d.tcFactor = 1 - cut;
    car.engine.appliedThrottle = (1 - cut) * d.tcThrottle;
}

void CarSteerSubStep(Car& car, float h) {
    CarDriverState& d = car.driver;
    float lock = SteerLock(car);
    float v = CarSpeed(car);
    if (car.classId == ClassBike && v > 2) {
        Vec3 forward = CarAxis(car, 1), right = CarAxis(car, 0);
        float r = Dot(CarAngularVelocity(car), forward);
        float k = 2.5f / std::sqrt(v);
        // The steering asks for a lean (its sine); no more than the tyres
        // carry, or the bike lays itself down at full steer.
        float most =
            std::max(BalanceLeanFloor, BalanceLeanSlow - (BalanceLeanSlow - BalanceLeanFast) *
                                                             std::max(0.0f, v - BalanceSlowSpeed) /
                                                             (BalanceFastSpeed - BalanceSlowSpeed));
        float aim = lock > 0 ? std::clamp(2 * d.steerInterpolated / lock, -most, most) : 0;
        // The roll rate's damping grows with the speed above 15 m/s: with
        // less the lean swings wider each time round at high speed.
        float damping = k * k * 0.5f * std::max(1.0f, v / 15);
        d.steerAngle += k * 0.01f *
                        (right.z - k * r - (r - d.balanceRollRate) / h * damping - aim) /
                        std::min(v, BalanceStepSpeed);
        d.balanceRollRate = r;
        d.steerAngle = std::clamp(d.steerAngle, -lock, lock);
    } else if (car.steerInertia > 0) {
        d.steerRate += h *
                       ((d.steerInterpolated - d.steerAngle) * car.steerSpring -
                        (d.steerRate - d.steerTargetRate) * car.steerDamping + d.steerTorque) /
                       car.steerInertia;
        d.steerAngle += d.steerRate * h;
        if (d.steerAngle > lock || d.steerAngle < -lock) {
            d.steerAngle = std::clamp(d.steerAngle, -lock, lock);
            d.steerRate = 0;
        }
    }
    TurningRadius(car);
}

void CarSteerSet(Car& car) {
    car.driver.steerAngle = car.driver.steerInterpolated;
    car.driver.steerRate = 0;
    TurningRadius(car);
}

void CarBrakeHelpCheck(Car& car) {
    CarDriverState& d = car.driver;
    if (d.brakeHelpTimer != 0 || !(CarSpeed(car) > 5)) return;
    if (EveryAxleSliding(car)) d.brakeHelpTimer = BrakeHelpWindow;
}

void CarAbsUpdate(Car& car, float dt) {
    CarDriverState& d = car.driver;
    if (d.brake == 0) {
        d.absReference = 0;
        ClearAidBytes(d.absRelease);
        return;
    }
    // The reference falls at 2 g at most, so that wheels locking all at once
    // are still seen as locked.
    d.absReference = std::max(0.0f, d.absReference - 2 * 9.81f * dt);
    int n = std::min(CarWheelCount(car), CarAidWheels);
    float rim[CarAidWheels] = {};
    for (int i = 0; i < n; ++i) {
        rim[i] = std::fabs(SimWheel(car, i).angularSpeed *
                           AxleTyreRadius(car, car.wheels[size_t(i)].axle));
        d.absReference = std::max(d.absReference, rim[i]);
    }
    for (int i = 0; i < n; ++i) {
        uint8_t& r = d.absRelease[i];
        if (d.absReference > 5 && AbsLimit * d.absReference > rim[i])
            r = uint8_t(std::min(100, r + AbsReleaseStep));
        else if (r)
            r = uint8_t(std::max(0, r - AbsApplyStep));
    }
}

int CarApplyPlayerControlFlags(Car& car, uint16_t playerFlags) {
    uint16_t* w = car.helpWords;
    bool autoGears = playerFlags & 0x8;
    w[HelpAutoShift] = autoGears ? 8 : 0;
    w[HelpAutoClutch] = playerFlags & 0x200;
    w[HelpBrakeHelp] = playerFlags & 0x40;
    auto raise = [&](int word) { w[word] = std::max<uint16_t>(w[word], 1); };
    int result = 0;
    int type = car.gearboxType;
    if (type < 1 || type > 4) {
        raise(HelpUpshiftCut), raise(HelpDownshiftBlip), raise(HelpAutoClutch);
        result = 1;
    } else if (autoGears && type == 1) {
        raise(HelpUpshiftCut), raise(HelpDownshiftBlip), raise(HelpAutoClutch);
    } else if (autoGears && type == 4) {
        raise(HelpAutoClutch);
    } else if (autoGears) {
        raise(HelpUpshiftCut), raise(HelpAutoClutch);
    }
    float mass = car.massModel.mass;
    float k = mass > 0 ? std::sqrt(1000 / mass) : 1;
    car.steerSpring = 20000 / k;
    car.steerDamping = 200 / k;
    car.steerGain = k;
    return result;
}

void CarReadyForPlayer(Car& car, uint16_t playerFlags, int fuelPercent) {
    CarApplyPlayerControlFlags(car, playerFlags);
    CarSetFuelPercent(car, fuelPercent);
    EngineStart(car.engine);
}
