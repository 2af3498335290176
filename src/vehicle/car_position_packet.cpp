/*
 * Writes a position packet into a car that another computer drives and brings it from the packet's
 * time up to now. The age of the packet first settles whether the car is a ghost or solid, because
 * that later chooses between replaying physics steps and sliding along the velocity. Controls come
 * next, then the pose, then engine and wheel speeds, whose use depends on what became of the pose.
 * A preview car is stepped through the same ten-millisecond sequence, but driven by the frame
 * clock.
 */
#include "vehicle/car_position_packet.h"

#include "core/base/packet.h"
#include "vehicle/car.h"
#include "vehicle/car_controls.h"
#include "vehicle/collision.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float Pi = 3.14159265f;

// Three signed 10-bit fields (bits 31..22, 21..12, 11..2) of a unit
// direction, scaled by a magnitude.
Vec3 Direction(uint32_t word, float magnitude) {
    auto field = [&](int shift) {
        // The left shift puts the field's top bit at bit 31 and the signed right shift copies it
        // downwards, so raw 0x201 becomes -511 and yields exactly minus the magnitude.
        int32_t v = int32_t(word << (22 - shift)) >> 22;
        return float(v) / 511 * magnitude;
    };
    return {field(22), field(12), field(2)};
}

Vec3 Axis(PacketReader& in) {
    float x = in.S16(), y = in.S16(), z = in.S16();
    return {x / 32767, y / 32767, z / 32767};
}

uint16_t Word(int value, int top) {
    // Multiplying before dividing keeps the precision: 2 of 3 gives 43690, and the top value gives
    // 65535.
    return uint16_t(value * 65535 / top);
}

void Controls(Car& car, const uint8_t* p) {
    uint16_t* w = car.controls;
    CarDriverState& d = car.driver;
    w[CarWordSteer] = PacketReader(p + 4, 2).U16();
    w[CarWordThrottle] = Word(p[6], 255);
    w[CarWordBrake] = Word(p[7], 255);
    int gear = std::min(p[8] & 15, std::max(car.gearCount - 1, 0));
    d.gear = d.requestedGear = uint8_t(gear);
    car.progress.indicators = uint8_t((p[8] >> 4) & 3);
    if (p[8] & 0x80) {
        car.stopStep = car.stepCounter;
        car.idleMarker = 0;
    }
    w[CarWordLook] = uint16_t(p[9] & 7);
    car.tcOff = (p[9] & 0x80) ? 1 : 0;
    car.halted = (p[10] & 1) ? 1 : 0;
    car.progress.lights = (p[10] >> 1) & 1;
    w[CarWordClutch] = Word((p[10] >> 4) & 3, 3);
    w[CarWordHandbrake] = Word((p[10] >> 6) & 3, 3);
    bool running = (p[10] & 4) != 0;
    // Acts only on a change, so that a packet does not crank an engine that already runs.
    if (running != (car.engine.running != 0)) {
        if (running)
            EngineStartCrank(car.engine);
        else
            EngineStop(car.engine);
    }
}

// Refused makes the packet fail, Kept also leaves the wheels alone, and only Replaced is followed
// by a replay or a slide.
enum class Pose { Refused, Kept, Replaced };

// Pose and motion: refused when the packet's values cannot be a car's, kept
// when the car stands within 1/16 m of the packet's place and neither moves.
Pose Motion(Car& car, PacketReader& in) {
    FixedVector position;
    position.x = in.S32(), position.y = in.S32(), position.z = in.S32();
    Vec3 right = Axis(in), forward = Axis(in);
    float speed = in.F32();
    uint32_t direction = in.U32();
    float spin = in.F32();
    uint32_t spinDirection = in.U32();
    // Checked before the clamp, which would let a NaN through. The axes are read as integers and
    // cannot be NaN.
    if (in.Overflowed() || !std::isfinite(speed) || !std::isfinite(spin)) return Pose::Refused;
    if (Length(forward) < 0.5f || Length(right) < 0.5f) return Pose::Refused;
    speed = std::clamp(speed, 0.0f, MaxPacketSpeed);
    bool far = std::abs(WrapSub(position.x, car.position.x)) > 4096 ||
               std::abs(WrapSub(position.y, car.position.y)) > 4096 ||
               std::abs(WrapSub(position.z, car.position.z)) > 4096;
    if (!far && speed <= 0.1f && car.speed <= 0.1f) return Pose::Kept;
    forward = Normalised(forward);
    Vec3 up = Normalised(Cross(right, forward));
    right = Cross(forward, up);
    SetColumn(car.orientation, 0, right);
    SetColumn(car.orientation, 1, forward);
    SetColumn(car.orientation, 2, up);
    car.position = car.predictedPosition = position;
    car.speed = speed;
    car.velocity = Direction(direction, speed);
    car.angularVelocity = Direction(spinDirection, spin);
    float turn = Length(car.angularVelocity);
    // The negated test also catches a NaN length. A spin of 250 rad/s is scaled by 0.4, and a
    // length that overflows takes scale 0.
    if (!(turn <= MaxPacketSpin)) {
        // A spin no car has: kept at the limit, about the same axis.
        float scale = turn > 0 && std::isfinite(turn) ? MaxPacketSpin / turn : 0;
        car.angularVelocity = car.angularVelocity * scale;
    }
    // The body keeps its spin as angular momentum: orientation × inertia ×
    // orientationᵀ × the angular velocity.
    Vec3 local = MulMatTransposed(car.orientation, car.angularVelocity);
    car.angularMomentum = MulMat(car.orientation, MulMat(car.inertia, local));
    return Pose::Replaced;
}

// Another car driven here is near: within 60 m, and the bodies less than
// 4 m apart or closing that gap within a second.
bool NearDrivenCar(const Car& car, const RemotePhysicsView& view) {
    for (int i = 0; i < view.carCount; ++i) {
        const Car* other = view.cars[i];
        if (!other || other == &car || other->driverless) continue;
        float dx = FixedToFloat(int64_t(other->position.x) - car.position.x);
        float dy = FixedToFloat(int64_t(other->position.y) - car.position.y);
        float dz = FixedToFloat(int64_t(other->position.z) - car.position.z);
        float d = std::sqrt(dx * dx + dy * dy + dz * dz);
        if (!(d < 60)) continue;
        float gap = d - car.radius - other->radius;
        // The sum of the speeds is the fastest the gap could close, whatever the directions: 30 m
        // apart at 20 and 15 m/s counts as near.
        if (gap < 4 || gap < car.speed + other->speed) return true;
    }
    return false;
}

} // namespace

void CarDecideRemotePhysics(Car& car, const RemotePhysicsView& view) {
    if (view.fastMode) {
        car.solid = 0;
        car.withinDrawDistance = 0;
        car.singleStep = 1;
        return;
    }
    if (view.dedicatedHost) {
        car.solid = 1;
        car.singleStep = 0;
        return;
    }
    if (view.speedup) {
        car.solid = car.withinDrawDistance || view.viewMode == 1 || view.viewMode == 2 ||
                    NearDrivenCar(car, view);
        car.withinDrawDistance = 0;
    } else {
        car.solid = 1;
    }
    bool full = !view.viewed || view.viewed == &car;
    if (!full && view.fullDetail) {
        float dx = FixedToFloat(int64_t(view.viewed->position.x) - car.position.x);
        float dy = FixedToFloat(int64_t(view.viewed->position.y) - car.position.y);
        full = dx * dx + dy * dy < 120.0f * 120.0f;
    }
    car.singleStep = full ? 0 : 1;
    // Overrides the speedup choice above: a car with full physics is solid even if nothing is near
    // it.
    if (full) car.solid = 1;
}

void CarCatchUp(Car& car, uint32_t frameMs, bool paused, float gravity) {
    if (paused) return;
    car.previewAccount += frameMs;
    // With both clocks at 1000, a frame of 350 ms moves the account to 1350 and the simulated time
    // to 1250, leaving ten steps.
    if (car.previewAccount > car.previewSimulated + 100)
        car.previewSimulated = car.previewAccount - 100;
    // The last step may overshoot, and the next frame uses that up: from 0, a 16 ms frame
    // simulates 20 ms, and the next one, reaching 32, goes on to 40.
    while (car.previewSimulated < car.previewAccount) {
        car.forceSum = car.torqueSum = {};
        car.PrepareStep(0.01f);
        CollisionPass(car, 0.01f);
        car.Step(0.01f, gravity);
        car.previewSimulated += 10;
        car.stepCounter += 1;
    }
}

bool CarApplyPositionPacket(Car& car, const uint8_t* packet, int size, int32_t age, float gravity,
                            const RemotePhysicsView* view) {
    // The fixed offsets below rely on this size: Motion reads bytes 12 to 51, and the tail's 2 + 2
    // + 8 + 4 bytes end at 68.
    if (!packet || size < CarPositionPacketSize) return false;
    car.lastStateStep = car.stepCounter;
    if (age > MaxReplaySteps) {
        car.ghostState = 1;
        car.ghostSeconds = float(age) * 0.01f;
        car.solid = 0;
        car.withinDrawDistance = 0;
    } else {
        car.ghostState = 0;
        car.solid = 1;
        if (view) CarDecideRemotePhysics(car, *view);
    }
    Controls(car, packet);
    PacketReader in(packet, size_t(size));
    in.Skip(12);
    const Pose pose = Motion(car, in);
    PacketReader tail(packet + 52, size_t(size - 52));
    // Set after Controls, so the packet's speed stands over what starting or stopping the engine
    // did. It is taken even when the motion is refused.
    car.engine.speed = float(tail.U16()) * 1000 * Pi / 65535;
    car.engine.turboSpeed = float(tail.U16()) * 15707.96f / 65535;
    if (pose == Pose::Refused) return false;
    // The wheels go with the pose; a car left where it stands keeps its own.
    size_t wheels = pose == Pose::Replaced ? std::min<size_t>(car.wheelStates.size(), 4) : 0;
    // All four values are read even for a car with fewer wheels, or the compression bytes after
    // them would be misread.
    for (size_t i = 0; i < 4; ++i) {
        float spin = float(tail.S16()) * 1000 * Pi / 32767;
        if (i < wheels) car.wheelStates[i].angularSpeed = spin;
    }
    for (size_t i = 0; i < 4; ++i) {
        float share = float(tail.U8()) / 255;
        if (i < wheels) car.wheelStates[i].compression = share * car.wheelStates[i].travelLimit;
    }
    car.ghostSeconds = age < 1 ? 0.0f : float(age) * 0.01f;
    // Only a replaced pose is brought up to now.
    if (age < 1 || age > MaxReplaySteps || pose != Pose::Replaced) return true;
    if (car.solid) {
        // The missing steps at once, without effects, sounds or race hooks.
        bool catchUp = PhysicsCatchUp;
        PhysicsCatchUp = true;
        for (int32_t k = 0; k < age; ++k) {
            car.forceSum = car.torqueSum = {};
            car.PrepareStep(0.01f);
            CollisionPass(car, 0.01f);
            car.Step(0.01f, gravity);
        }
        PhysicsCatchUp = catchUp;
    } else {
        // Not solid: carried on along its velocity instead.
        float t = float(age) * 0.01f * 65536;
        car.position.x += int32_t(std::lround(t * car.velocity.x));
        car.position.y += int32_t(std::lround(t * car.velocity.y));
        car.position.z += int32_t(std::lround(t * car.velocity.z));
        car.predictedPosition = car.position;
    }
    return true;
}
