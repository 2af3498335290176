// "data\raf\<code>_info.bin": a tagged stream "TVN_CI" of version 1,
// little-endian. Positions called relative are metres in car axes (x right,
// y forward, z up) from the recording reference point, the centre of mass of
// the mass model (the point the car data recordings give).
//
//   4 car code and a zero; u8 occupants; 3 zeros; 9 f32 orientation;
//   3 i32 reference point (16.16); 3 i32 centre of mass (16.16); 3 f32
//   centre of mass, relative; 3 f32 fuel tank, relative; 7 i32 zeros;
//   4 x (3 f32 position relative, f32 lift, f32 drag) of the aerodynamic
//   points (zeros for one not in use); 9 f32 inertia about the centre of
//   mass; 3 i32 zeros; f32 maximum torque, its rpm, maximum power, its rpm;
//   f32 fuel, mass, wheelbase, front weight fraction; u8 forward gears;
//   u8 drive byte; 2 zeros; f32 torque split (all-wheel drive, else 0);
//   f32 drive factor; i32 zero; 8 f32 gear ratios (reverse, first to
//   seventh, 0 beyond the gearbox); f32 final drive; 3 i32 zeros; f32
//   parallel steer; f32 brake torque; f32 brake balance; 5 i32 zeros;
//   then a 128-byte block per wheel, rear axle then front, left side then
//   right: u8 tyre type, 3 zeros, f32 pressure (Pa), air temperature (°C),
//   toe (radians), 3 f32 position relative, f32 tyre mass, 4 f32 wheel
//   graphics sizes, 3 f32 spring, bump and rebound, f32 anti-roll, f32
//   steering axis lean, f32 suspension axis across and along, f32 contact
//   offset from the axis, f32 tyre inertia, f32 steering angle, f32 travel
//   room, i32 zero, f32 radial stiffness, f32 load, 6 i32 zeros.
#include "vehicle/car_info_file.h"

#include "core/base/tagged_stream.h"
#include "core/base/ui_hooks.h"
#include "core/base/ui_text.h"
#include "platform/files.h"
#include "vehicle/car.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

constexpr float RpmPerRadian = 60.0f / 6.2831853f;

void Zeros(TaggedStream& s, int n) {
    for (int i = 0; i < n; ++i) WriteByte(s, 0);
}

void WriteVec(TaggedStream& s, const Vec3& v) {
    WriteFloat(s, v.x);
    WriteFloat(s, v.y);
    WriteFloat(s, v.z);
}

void WriteFixedVec(TaggedStream& s, const FixedVector& v) {
    WriteInt(s, v.x);
    WriteInt(s, v.y);
    WriteInt(s, v.z);
}

FixedVector InWorld(const Car& car, const Vec3& p) {
    return AddFixed(car.position, RoundVector(MulMat(car.orientation, p)));
}

int Occupants(const Car& car) {
    if (car.driverModel < 0) return 0;
    const int p = car.setup.passengers;
    int n = 1;
    if ((car.flags & CarFlagFrontSeat) && (p & 3)) n |= 3;
    if (car.flags & CarFlagRearSeats) {
        if (p & 0x0C) n |= 4;
        if (p & 0x30) n |= 8;
        if (p & 0xC0) n |= 16;
    }
    return n;
}

void WriteWheel(TaggedStream& s, const Car& car, int i, const Vec3& reference) {
    const CarWheelSetup& setup = car.wheels[size_t(i)];
    const CarWheel& w = car.wheelStates[size_t(i)];
    const int a = std::clamp(setup.axle, 0, 1);
    const CarAxle& axle = car.axles[a];
    const float side = setup.side < 0 ? -1.0f : setup.side > 0 ? 1.0f : 0.0f;
    WriteByte(s, axle.tyreType);
    Zeros(s, 3);
    WriteFloat(s, w.pressure);
    WriteFloat(s, w.gasMass > 0 ? w.gasHeat / (w.gasMass * 1005) - 273.15f : 0);
    WriteFloat(s, setup.toe);
    WriteVec(s, setup.position - reference);
    WriteFloat(s, setup.tyreMass);
    WriteFloat(s, axle.graphics.tyreWidth);
    WriteFloat(s, axle.graphics.aspect);
    WriteFloat(s, axle.graphics.rimRadius);
    WriteFloat(s, axle.graphics.rimWidth);
    WriteFloat(s, setup.spring);
    WriteFloat(s, setup.bump);
    WriteFloat(s, setup.rebound);
    WriteFloat(s, car.setup.axles[a].antiRoll);
    WriteFloat(s, -std::asin(std::clamp(w.steeringAxis.x, -1.0f, 1.0f)) * side);
    const Vec3& u = w.suspensionAxis;
    const float across = u.z != 0 ? std::atan(-(u.x / u.z) * side) : 0;
    WriteFloat(s, across);
    WriteFloat(s, u.z != 0 ? std::atan(-(u.y / u.z)) : 0);
    const Vec3 contact = w.pivotPosition + w.centreOffset - Vec3{0, 0, axle.tyre.radius};
    WriteFloat(s, (contact.x - w.pivotPosition.x) * side -
                      std::sin(across) * (w.pivotPosition.z - contact.z));
    WriteFloat(s, w.rotationalInertia);
    WriteFloat(s, w.steerAngle);
    WriteFloat(s, setup.travelRoom);
    WriteInt(s, 0);
    WriteFloat(s, axle.tyre.stiffnessFactor * w.pressure);
    WriteFloat(s, w.load);
    WriteZeros(s, 24);
}

} // namespace

std::vector<uint8_t> CarInfoBytes(const Car& car) {
    std::vector<uint8_t> out;
    TaggedStream s;
    CreateTaggedMemory(s, out, "TVN_CI", 1);
    const Vec3 reference = car.massModel.centre;
    char code[4] = {};
    std::copy(car.carCode, car.carCode + 3, code);
    WriteBytes(s, code, 4);
    WriteByte(s, Occupants(car));
    Zeros(s, 3);
    for (const auto& row : car.orientation.m)
        for (float v : row) WriteFloat(s, v);
    WriteFixedVec(s, InWorld(car, reference));
    WriteFixedVec(s, InWorld(car, car.centreOfMass));
    WriteVec(s, car.centreOfMass - reference);
    WriteVec(s, car.tankPos - reference);
    WriteZeros(s, 28);
    for (const AeroPoint& p : car.aero) {
        if (p.flags & 1) {
            WriteVec(s, p.position - reference);
            WriteFloat(s, p.lift);
            WriteFloat(s, p.drag);
        } else {
            WriteZeros(s, 20);
        }
    }
    for (float v : car.massModel.inertia) WriteFloat(s, v);
    WriteZeros(s, 12);
    WriteFloat(s, car.engine.maxTorque);
    WriteFloat(s, car.engine.maxTorqueSpeed * RpmPerRadian);
    WriteFloat(s, car.engine.maxPower);
    WriteFloat(s, car.engine.maxPowerSpeed * RpmPerRadian);
    const float wheelbase = car.axles[1].lengthwise - car.axles[0].lengthwise;
    WriteFloat(s, car.fuel);
    WriteFloat(s, car.mass);
    WriteFloat(s, wheelbase);
    WriteFloat(s,
               wheelbase != 0 ? 1 - (car.axles[1].lengthwise - car.centreOfMass.y) / wheelbase : 0);
    WriteByte(s, std::max(0, car.gearCount - 2));
    WriteByte(s, car.driveByte);
    Zeros(s, 2);
    WriteFloat(s, car.driveByte == 3 ? car.torqueSplit : 0);
    WriteFloat(s, car.driveFactor);
    WriteInt(s, 0);
    WriteFloat(s, car.gearRatio[0]);
    for (int g = 1; g <= 7; ++g) WriteFloat(s, g <= car.gearCount - 2 ? car.gearRatio[g] : 0);
    WriteFloat(s, car.finalDrive);
    WriteZeros(s, 12);
    WriteFloat(s, car.setup.parallelSteer * 0.01f);
    WriteFloat(s, car.setup.brakeTorque);
    WriteFloat(s, car.setup.brakeBalance * 0.01f);
    WriteZeros(s, 20);
    const int n = int(std::min(car.wheels.size(), car.wheelStates.size()));
    for (int axle = 0; axle < 2; ++axle)
        for (int pass = 0; pass < 2; ++pass)
            for (int i = 0; i < n; ++i) {
                const CarWheelSetup& w = car.wheels[size_t(i)];
                if (w.axle == axle && (w.side > 0 ? 1 : 0) == pass)
                    WriteWheel(s, car, i, reference);
            }
    CloseTagged(s);
    return out;
}

bool WriteCarInfoFile(const Car& car) {
    char path[64];
    std::snprintf(path, sizeof path, "data\\raf\\%.3s_info.bin", car.carCode);
    const std::vector<uint8_t> bytes = CarInfoBytes(car);
    if (platform::WriteWholeFile(path, bytes.data(), bytes.size())) return true;
    UiMessageError(UiTexts[TX_3a_outcnopn]);
    return false;
}
