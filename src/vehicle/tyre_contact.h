#pragma once
// The tyre's contact with the road and the forces it makes: vertical load
// from deflection, pressure and patch; the tread's deformation from the slip
// between wheel and ground, limited by the grip curves; heating, wear and dirt
// of the tread; the side of the wheel against walls; bending of the
// suspension under overload; and the wheel's spin under drive and brake.
//
// Runs for every wheel in every sub-step of the car step (80 calls per car per
// 10 ms step): no allocation, no clock, the same bits on every machine.

#include "core/base/fixed_math.h"
#include "core/base/grip_curves.h"
#include "vehicle/vec_lanes.h"

struct CarWheel;
struct WheelTyre;
class PhysicsObject;

// Longitudinal and lateral grip curve of each surface class (friction ratio
// over slip; knee = peak slip, end = maximum slip, the start slope product is
// the slope factor): index class × 2 for the longitudinal curve, class × 2 + 1
// for the lateral one; class 1 is the loose surfaces. Program lifetime: built once at start-up by
// BuildTyreGripCurves (the race state checksum covers them).
enum { GripTarmacLong, GripTarmacLat, GripLooseLong, GripLooseLat, GripCurveCount };
extern GripCurve TyreGripCurves[GripCurveCount];
void BuildTyreGripCurves();

// The curve at slip x: linear up to the first sample, then between samples,
// the last sample beyond the end.
float ReadGripCurve(const GripCurve& curve, float x);

// The contact values a car derives from its axle's tyre (sizes in m): the
// tread stiffness factor from the compound and the tread width, and the
// patch area per metre of deflection from the definition's patch factor
// (patch length = factor × √(radius × deflection)), taken at a deflection of
// 12 mm.
float TyreStiffnessFactor(int tyreType, float treadWidth);
float TyrePatchFactor(float definitionFactor, float treadWidth, float radius);

// The car's orientation as the tyre model reads it: the matrix and its
// columns in lanes, worked out once per sub-step for all of a car's wheels.
struct TyreFrame {
    const Matrix3& orientation;
    Columns3 columns;
};
inline TyreFrame MakeTyreFrame(const Matrix3& orientation) {
    return {orientation, ToColumns(orientation)};
}

// One sub-step of one wheel. frame: the car's orientation; hub: the wheel's mount
// point in world axes relative to the car position; brakeTorque in N·m;
// steerTorque: the car's steering torque sum in the full mode, null in the
// simple mode of driverless cars (one call per 10 ms step, a kinematic
// suspension); h and invH the sub-step and its inverse; gravity as in the
// world step (negative). wheelForce gets the wheel's weight, load and road
// force added; the force on the car body is left in wheel.wheelForce.
// driverless: tread segment 0 only and no rubber wear.
void UpdateTyreContact(CarWheel& wheel, const WheelTyre& tyre, const TyreFrame& frame,
                       const Vec3& hub, float brakeTorque, float* steerTorque, float h, float invH,
                       float gravity, PhysicsObject& body, Vec3& wheelForce, bool driverless);

// One wheel's part of a car's sub-step for UpdateCarTyres: the arguments of
// its UpdateTyreContact call, and its own wheelForce (zero on the way in).
struct TyreCall {
    CarWheel* wheel;
    const WheelTyre* tyre;
    Vec3 hub;
    float brakeTorque;
    Vec3 wheelForce;
};

// The full-mode sub-step of a car's four wheels: the same, bit for bit, as
// UpdateTyreContact for each call in order, but when all four wheels touch
// the ground their tread stages run side by side in SSE lanes, one lane per
// wheel. steerTorque takes the wheels' steering torques in call order.
void UpdateCarTyres(TyreCall (&calls)[4], const TyreFrame& frame, float& steerTorque, float h,
                    float invH, float gravity, PhysicsObject& body, bool driverless);
