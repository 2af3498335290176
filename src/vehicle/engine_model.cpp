// The running engine: its torque curve and friction, the values its car class
// derives from the file's parameters, and one sub-step of the crank and the
// turbocharger. Speeds in rad/s, torques in N·m, power in W.
#include "vehicle/engine.h"

#include "vehicle/car_class.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float Pi = 3.14159265f;
constexpr float AngleWrap = 32 * Pi;
constexpr float TurboTopSpeed = 15707.96f; ///< 150000 rpm
constexpr float TurboPowerFactor = 6.711e-7f;

// NaN-safe clamp: a value that is not a number becomes low.
float Bounded(float v, float low, float high) {
    if (!(v >= low)) return low;
    return v > high ? high : v;
}

// A file value that is not a finite number takes the default.
void Finite(float& v, float fallback) {
    if (!std::isfinite(v)) v = fallback;
}

float BoostGain(const EngineModel& e) {
    return (e.flags & EngineTurbo) ? e.maxBoost + 1 : 1.0f;
}

// Keeps the crank angle (and optionally the drive angle with it) within
// ±32π so that their difference, the clutch windup, is unchanged.
void WrapCrank(EngineModel& e, bool withDrive) {
    float shift = e.crankAngle > AngleWrap    ? -2 * AngleWrap
                  : e.crankAngle < -AngleWrap ? 2 * AngleWrap
                                              : 0;
    if (shift == 0) return;
    e.crankAngle += shift;
    if (withDrive) e.driveAngle += shift;
}

// Boost, the drive power and the drive torque of steps 1..3 of a sub-step.
float DriveTorque(EngineModel& e, float& powerOut, float& limiterOut) {
    e.boost = (e.boostAvailable + 1) * e.appliedThrottle - 1;
    float k = (e.health + 1) * 0.5f;
    float w = e.speed;
    float d = EngineTorqueAt(e, w) * (e.boost + 1) * k;
    powerOut = d * w;
    if (!e.running || w >= e.revLimit) {
        limiterOut = 0;
        return 0;
    }
    float over = w - 0.99f * e.revLimit;
    if (over > 0) {
        limiterOut = 1 - over * 100 / e.revLimit;
        return k * d * limiterOut * e.health;
    }
    return k * d * e.health;
}

void SetFiringOrder(EngineModel& e) {
    for (int i = 0; i < 12; ++i) e.firingOrder[i] = uint8_t(i);
    static const uint8_t flat4[] = {1, 3, 2, 4}, inline4[] = {1, 3, 4, 2};
    static const uint8_t flat6[] = {1, 6, 3, 2, 5, 4}, inline6[] = {1, 5, 3, 6, 2, 4};
    static const uint8_t v8Alt[] = {1, 8, 4, 3, 6, 5, 7, 2}, v8[] = {1, 8, 5, 4, 7, 2, 3, 6};
    static const uint8_t other8[] = {1, 6, 2, 5, 8, 3, 7, 4};
    static const uint8_t twelve[] = {1, 7, 5, 11, 3, 9, 6, 12, 2, 8, 4, 10};
    const uint8_t* order = nullptr;
    switch (e.cylinders) {
    case 4:
        order = e.layout == LayoutFlat ? flat4 : inline4;
        break;
    case 6:
        order = e.layout == LayoutFlat ? flat6 : inline6;
        break;
    case 8:
        order = e.layout != LayoutV ? other8 : (e.flags & EngineAltV8Order) ? v8Alt : v8;
        break;
    case 12:
        order = twelve;
        break;
    default:
        return;
    }
    std::copy(order, order + e.cylinders, e.firingOrder);
}

} // namespace

float EngineTorqueAt(const EngineModel& e, float w) {
    float x = (w - e.peakTorqueSpeed) / e.curveWidth;
    float t = e.peakTorque / (x * x + 1);
    if (w < 1.5f * e.idleSpeed) {
        if (w <= 0) return 0;
        float f = w * 0.667f / e.idleSpeed;
        t *= f * f * (3 - 2 * f);
    }
    if (e.torqueLimit != 0) {
        float g = BoostGain(e);
        float friction = EngineFrictionAt(e, w);
        if (friction + g * t > e.torqueLimit) t = (e.torqueLimit - friction) / g;
    }
    return t;
}

float EngineFrictionAt(const EngineModel& e, float w) {
    if (!(w > 0)) return 0;
    return -w * w * e.frictionCoefficient - e.peakTorque * 0.015f;
}

void EngineFromClass(EngineModel& e, int classIndex, float powerShare) {
    const CarClassRecord& c = CarClassRecordOf(classIndex);
    // Engine files are outside data: numbers that are not finite take the
    // defaults of a new engine record, and the shape factors are held to
    // where the curve stays finite (far beyond any real engine).
    Finite(e.turboSize, 1);
    Finite(e.torqueFactor, 1);
    Finite(e.speedFactor, 1);
    Finite(e.peakSpeedFactor, 1);
    Finite(e.inertiaFactor, 1);
    Finite(e.torqueLimit, 0);
    Finite(e.revLimit, EngineDefaultRevLimit);
    e.turboSize = Bounded(e.turboSize, 0, 100);
    e.torqueFactor = Bounded(e.torqueFactor, 0.01f, 100);
    e.speedFactor = Bounded(e.speedFactor, 0.01f, 100);
    e.peakSpeedFactor = Bounded(e.peakSpeedFactor, 0.01f, 100);
    e.inertiaFactor = Bounded(e.inertiaFactor, 0.01f, 100);
    e.torqueLimit = Bounded(e.torqueLimit, 0, 100000);
    e.revLimit = Bounded(e.revLimit, 10, 5000);
    e.idleSpeed = c.engineSpeedValue;
    e.maxBoost = Bounded(e.maxBoost, 0, 3);
    e.displacement = Bounded(e.displacement, c.minDisplacement, c.maxDisplacement);
    e.cylinders = std::clamp<int32_t>(e.cylinders, c.minCylinders, c.maxCylinders);

    const float speedConstant = c.engineConstant[0], frictionConstant = c.engineConstant[1];
    const float inertiaConstant = c.engineConstant[2], torqueConstant = c.engineConstant[3];
    float s = e.displacement / float(e.cylinders);
    float cube = std::pow(s, 0.33333298563957214f);
    e.inertia = cube * cube * inertiaConstant * e.inertiaFactor * e.displacement;
    // A power share below 1 scales the crank's whole output, its drive and
    // its friction alike, so that the power is that share at every speed.
    float share = Bounded(powerShare, 0, 1);
    e.frictionCoefficient = e.displacement * s * frictionConstant * share;
    e.peakTorque = torqueConstant * e.torqueFactor * float(e.cylinders) * s * share;
    float w = 4654 / cube * speedConstant;
    e.peakTorqueSpeed = w * e.peakSpeedFactor;
    e.curveWidth = w * 0.55f * e.speedFactor;

    float x = 0.4f * w;
    e.turboTorque = EngineTorqueAt(e, x) * TurboPowerFactor * x;
    e.turboInertia = e.turboTorque * e.turboSize;
    e.turboDrag = e.turboTorque / TurboTopSpeed;

    e.maxPower = e.maxPowerSpeed = e.maxTorque = e.maxTorqueSpeed = 0;
    float gain = BoostGain(e);
    for (int i = 1; i < 256; ++i) {
        float speed = float(i) * e.revLimit / 256;
        float t = EngineTorqueAt(e, speed) * gain + EngineFrictionAt(e, speed);
        if (t > e.maxTorque) {
            e.maxTorque = t;
            e.maxTorqueSpeed = speed;
        }
        if (t * speed > e.maxPower) {
            e.maxPower = t * speed;
            e.maxPowerSpeed = speed;
        }
    }
    e.maxClutchTorque = std::max(1.4f * e.maxTorque, 2800 * e.inertia);
    e.clutchStiffness = 4 * e.maxTorque;
    SetFiringOrder(e);
}

float EngineStep(EngineModel& e, float h, float& powerOut, float& limiterOut) {
    float drive = DriveTorque(e, powerOut, limiterOut);
    float net = EngineFrictionAt(e, e.speed) + drive - e.clutchTorque;
    e.speed += net / e.inertia * h;
    // Below 1 rad/s the crank has stopped turning, unless a running engine is
    // speeding it up: an engine without an idle speed (the race classes)
    // starts from rest and must be able to leave it.
    if (e.speed >= 1 || (e.running && net > 0 && e.speed > 0)) {
        e.smoothedSpeed += h * (e.speed - e.smoothedSpeed) * 20;
    } else {
        // Stalled or stopped turning; whether it runs is the controls' call.
        e.speed = 0;
        e.smoothedSpeed = 0;
        e.boost = 0;
    }
    if (e.speed > e.revLimit) {
        float over = (e.speed - e.revLimit) / e.revLimit;
        e.health = std::max(0.0f, e.health - h * over * over);
    }
    e.crankAngle += h * e.speed;
    WrapCrank(e, true);
    if ((e.flags & EngineTurbo) && e.turboInertia > 0) {
        e.boostAvailable = e.turboSpeed * e.maxBoost / TurboTopSpeed;
        float gate = e.boostAvailable >= e.maxBoost ? 1.0f
                     : e.boostAvailable > 0.95f * e.maxBoost
                         ? (e.boostAvailable - 0.95f * e.maxBoost) / (0.05f * e.maxBoost)
                         : 0.0f;
        float drag = e.turboSpeed * e.turboDrag;
        e.turboSpeed +=
            h * ((powerOut * TurboPowerFactor - drag) * (1 - gate) - drag) * 3000 / e.turboInertia;
        e.turboSpeed = Bounded(e.turboSpeed, 0, TurboTopSpeed);
    }
    return net;
}

void EngineStepCoupled(EngineModel& e, float& powerOut, float& limiterOut) {
    if (e.flags & EngineTurbo) {
        e.turboSpeed = TurboTopSpeed * e.appliedThrottle;
        e.boostAvailable = e.appliedThrottle * e.maxBoost;
    }
    float drive = DriveTorque(e, powerOut, limiterOut);
    e.smoothedSpeed = e.speed;
    WrapCrank(e, false);
    e.driveAngle = e.crankAngle - (EngineFrictionAt(e, e.speed) + drive) / e.clutchStiffness;
}

void EngineStart(EngineModel& e) {
    e.running = 1;
    e.speed = e.idleSpeed;
}

int EngineStartCrank(EngineModel& e) {
    e.running = 1;
    if (0.25f * e.idleSpeed <= e.speed) return 0;
    e.speed = 0.25f * e.idleSpeed;
    return 1;
}

void EngineStop(EngineModel& e) {
    e.running = 0;
}

void EngineCoolClutch(EngineModel& e) {
    if (e.clutchHeat == 0) return;
    e.clutchHeat = e.clutchHeat <= 0.0002f ? 0 : e.clutchHeat * 0.99996f;
}

namespace {

// The displacement the mass model uses: engine files hold any float here,
// and no engine weighs more than a tonne.
float MassDisplacement(const EngineModel& e) {
    return Bounded(e.displacement, 0, 20000);
}

} // namespace

Vec3 EngineBoxSize(const EngineModel& e, bool transverse) {
    float a = std::pow(MassDisplacement(e), 0.33333299f);
    Vec3 half = e.layout == LayoutFlat ? Vec3{0.032f * a, 0.026f * a, 0.012f * a}
                : e.layout == LayoutV  ? Vec3{0.024f * a, 0.026f * a, 0.016f * a}
                                       : Vec3{0.016f * a, 0.034f * a, 0.018f * a};
    if (transverse) std::swap(half.x, half.y);
    return half;
}

float EngineMass(const EngineModel& e) {
    return MassDisplacement(e) * 0.05f;
}
