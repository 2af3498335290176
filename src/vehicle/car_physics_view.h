#pragma once
// What the driver controls, the drivetrain and the player's controls read of
// the car's body and simulated wheels. Wheel i of the simulation belongs to
// definition wheel i (Car::wheels).

#include "vehicle/car.h"

#include <algorithm>

float EngineTorqueAt(const EngineModel& engine, float w);
float EngineFrictionAt(const EngineModel& engine, float w);

inline int CarWheelCount(const Car& car) {
    return std::min({int(car.wheels.size()), int(car.wheelStates.size()), CarMaxWheels});
}
inline CarWheel& SimWheel(Car& car, int i) {
    return car.wheelStates[size_t(i)];
}
inline const CarWheel& SimWheel(const Car& car, int i) {
    return car.wheelStates[size_t(i)];
}
inline const WheelTyre& AxleTyre(const Car& car, int axle) {
    return car.axles[axle].tyre;
}
inline float CarSpeed(const Car& car) {
    return car.speed;
}
inline bool CarStopped(const Car& car) {
    return car.stopped != 0;
}
inline const Matrix3& CarOrientation(const Car& car) {
    return car.orientation;
}
inline Vec3 CarAngularVelocity(const Car& car) {
    return car.angularVelocity;
}
inline Vec3 CarVelocity(const Car& car) {
    return car.velocity;
}
inline Vec3 CarSubStepOffset(const Car& car) {
    return car.subStepOffset;
}
inline Vec3 CarAxis(const Car& car, int column) {
    const Matrix3& m = CarOrientation(car);
    return {m.m[0][column], m.m[1][column], m.m[2][column]};
}
// The angular velocity along the car's up axis.
inline float CarVerticalSpeed(const Car& car) {
    Vec3 w = CarAngularVelocity(car), up = CarAxis(car, 2);
    return w.x * up.x + w.y * up.y + w.z * up.z;
}
inline bool WheelInContact(const CarWheel& w) {
    return w.contactFlags[0] != 0;
}
// The combined slip at which the wheel's tyre grips best (the tyre model's
// slip scale of the last sub-step).
inline float WheelPeakSlip(const CarWheel& w) {
    return w.longitudinalSlipScale;
}
// The same sideways: the tangent of the slip angle of peak grip.
inline float WheelPeakSlipAngle(const CarWheel& w) {
    return w.lateralSlipScale;
}
inline float AxleTyreRadius(const Car& car, int axle) {
    return TyreRadius(car.axles[axle].graphics);
}
