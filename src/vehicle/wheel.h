#pragma once
// One car wheel: its suspension geometry for the current compression (six
// suspension types), the tyre's thermal state (tread ribs, sidewalls, gas and
// rim as stored heat) and the byte summaries that the dashboard, the tyre
// display and the pit logic read. Lengths in metres in the car's body frame
// (x across, y forward, z up), heat in joules, temperatures in kelvin.

#include "core/base/fixed_math.h"
#include "vehicle/physics_object.h"

#include <bit>
#include <cmath>
#include <cstdint>

struct TaggedStream;

constexpr float AmbientTemperature = 293.15f;     ///< K, 20 °C
constexpr float TyreDisplayCeiling = 473.15f;     ///< K, 200 °C
constexpr float AtmosphericPressure = 101387.55f; ///< Pa
constexpr int TreadSegments = 16;

// The tyre values of the wheel's axle that this record reads (the car
// definition fills them).
struct WheelTyre {
    float radius = 0.3f; ///< tyre radius
    float rimRadius = 0.2f;
    float rimWidth = 0.2f;
    int32_t type = 0; ///< 0..7, the row of the tyre tables
    float rimVolumeFactor = 0;
    float treadMassFactor = 0;
    float sidewallMassFactor = 0;
    float sideOffset = 0; ///< wheel centre across from the upright
    float lowerArmLength = 0, upperArmLength = 0;
    float uprightHalfHeight = 0;
    float uprightAngle = 0; ///< radians
    // The values of the contact and force model (tyre_contact.h).
    float treadWidth = 0.2f;
    float profileRadius = 0.3f; ///< radius of the tread's round cross-section
    // Tread stiffness per pascal of pressure (m): the tread's lateral spring is
    // this × pressure × 0.9 N/m, the lengthwise one twice that.
    float stiffnessFactor = 1.0f;
    float patchFactor = 1.5f;   ///< contact patch area per metre of deflection, m
    float contactDamping = 300; ///< vertical damping of the tyre, N·s/m
    uint8_t hold = 0;           ///< the axle's hold flag: the spin angle stays
};

struct TreadRib {
    float thickness = 0; ///< rubber left, m
    float coreHeat = 0, surfaceHeat = 0;
};

struct TreadSegment {
    TreadRib ribs[3]; ///< inner, middle, outer
    float innerSideHeat = 0, outerSideHeat = 0;
    float dirt = 0;
};

// The tyre's contact with the ground or a wall: the hit and plane part of a
// contact point.
struct WheelContactRecord {
    ContactHit hit;
    ContactPlane plane;
};

enum TemperatureByte {
    TempInner,
    TempMiddle,
    TempOuter,
    TempGas,
    TempInnerSide,
    TempOuterSide,
    TempRim
};

struct CarWheel {
    float mountHeight = 0;                               ///< wheel centre height of the fixed type
    float springRate = 0, bumpRate = 0, reboundRate = 0; ///< N/m, N·s/m; 0 once broken
    float rotationalInertia = 0;
    float steeringDamageAngle = 0; ///< within ±π/8
    float travelLimit = 0;
    float unsprungMass = 0;
    float gripLimit = 0; ///< N
    float sideSign = 1;  ///< +1 or -1 for the side of the car
    float rimHeat = 0, gasHeat = 0;
    float coldPressure = 0; ///< Pa, gauge
    float gasMass = 0;      ///< kg
    TreadSegment tread[TreadSegments];
    float ribLoadShares[3] = {};
    uint8_t temperatureBytes[8] = {}; ///< 0..63 over 293.15..473.15 K, by TemperatureByte
    uint8_t treadBytes[4] = {};       ///< rubber per rib 0..7 (7 new), then dirt 0..7
    int32_t axleIndex = 0;
    Vec3 definitionPosition{};
    Vec3 position{};            ///< restored from the definition by RepairSuspension
    uint8_t suspensionType = 0; ///< 0 fixed, 1 2 5 slider, 3 arm and strut, 4 double wishbone
    // Geometry parameters from the car definition.
    float baseArmAngle = 0;
    float geometryDirection[2] = {1, 0};          ///< unit, x-z
    float upperPivot[2] = {}, lowerPivot[2] = {}; ///< x, z
    Vec3 topMount{};
    Vec3 instantCentreOffset{}; ///< x and z used
    // Geometry results.
    Vec3 steeringAxis{0, 0, 1};
    Vec3 planeDirection{-1, 0, 0}; ///< y is 0; the axle, pointing to the car's left
    Vec3 centreOffset{};           ///< wheel centre from the steering pivot
    Vec3 suspensionAxis{0, 0, 1};
    Vec3 pivotPosition{};
    float damageLimit1 = 0, damageRate1 = 0, damageLimit2 = 0, damageRate2 = 0;
    float suspensionBend = 0;
    float upperArmBend = 0, lowerArmBend = 0;
    uint8_t suspensionState = 0, upperLinkState = 0, lowerLinkState = 0, steeringState = 0;
    uint8_t deflated = 0; ///< overheated or worn out
    int32_t previousSurface = -1;
    int32_t surfaceType = 0; ///< column of the tyre-surface table
    float steerAngle = 0;
    // WheelSteerCosSin's last angle and its cosine and sine: a remembered
    // result, not state of the car.
    float steerCosSinOf = 0, steerCos = 1, steerSin = 0;
    float spinAngle = 3.14159265f; ///< within ±32π
    float longitudinalSlipScale = 1, lateralSlipScale = 1, spareScale = 1;
    float pressure = AtmosphericPressure;
    float angularSpeed = 0, lastTurn = 0;
    float compression = 0, compressionSpeed = 0, springPreload = 0;
    // N, the anti-roll bar's push on this wheel in the sub-step: the bar
    // takes load from the less compressed wheel of the axle and gives it to
    // the more compressed one (+F on one side, -F on the other).
    float antiRollForce = 0;
    float torqueSum = 0;
    // Contact state of the tyre model.
    Vec3 wheelForce{}, rollingDirection{}, previousContact{}, contact{}, deformation{},
        dragAnchor{};
    // gripPerLoad holds the contact patch length (m); contactCosine the
    // camber sine (the axle direction along the contact normal).
    float combinedSlip = 0, displaySlip = 0, load = 0, contactWidth = 0, gripPerLoad = 0;
    float frictionRatio = 0, depth = 0, contactCosine = 0;
    float longitudinalDeformation = 0, lateralDeformation = 0, gripFactor = 0, spare = 0;
    uint8_t contactFlags[4] = {}; ///< tyre contact, tyre plane, side contact, side plane
    // The contact probe's bump state, which the track surface's relief moves
    // on: {surface identity, blend factor (16.16), value (16.16)}. The blend
    // factor is the probe counter: it runs down by the distance the car moves.
    int32_t bump[3] = {};
    WheelContactRecord tyreContact;
    Vec3 sideAnchor{};
    float sideDepth = 0;
    WheelContactRecord sideContact;
};

void InitWheel(CarWheel& wheel);
void ResetWheelState(CarWheel& wheel);
void RepairSuspension(CarWheel& wheel);
void BreakSuspension(CarWheel& wheel);
// The cosine and sine of the wheel's steer angle, the bits std::cos and
// std::sin give. They are worked out only when the angle's bits differ from
// the last call's: a rear wheel's angle (its toe) keeps its bits from one
// sub-step to the next.
inline void WheelSteerCosSin(CarWheel& w, float& cosine, float& sine) {
    if (std::bit_cast<uint32_t>(w.steerAngle) != std::bit_cast<uint32_t>(w.steerCosSinOf)) {
        w.steerCosSinOf = w.steerAngle;
        w.steerCos = std::cos(w.steerAngle);
        w.steerSin = std::sin(w.steerAngle);
    }
    cosine = w.steerCos;
    sine = w.steerSin;
}
// Three floats of the car definition, each held within ±100 m; false when the
// stream ran out.
bool ReadWheelPosition(CarWheel& wheel, TaggedStream& s);
// New tyres at the compound's optimum less 20 °C, never below the ambient.
void InitTyreTemperatures(CarWheel& wheel, const WheelTyre& tyre, bool oneSegment);
bool TyreWornOut(const CarWheel& wheel, int percent);
// A driverless car simulates segment 0 alone, holding the heat of all 16.
void TreadToSingleSegment(CarWheel& wheel);
void TreadToAllSegments(CarWheel& wheel);
void SuspensionGeometry(CarWheel& wheel, const WheelTyre& tyre);
// A wheel on a moving suspension (type other than 0) travels h seconds at its
// compression speed, stops at either end of its travel, and takes the
// geometry of its new compression.
void FreeSuspension(CarWheel& wheel, const WheelTyre& tyre, float h);
// FreeSuspension of four wheels (type 0 ones stay): the same bits, but the
// arm angles' sines and cosines of all four come first, so that the arm
// wheels' chains of divisions and roots run side by side.
void FreeSuspensions(CarWheel* const (&wheels)[4], const WheelTyre* const (&tyres)[4], float h);
// The heat flow of one step of dt seconds; airflow scales the cooling.
void UpdateTyreTemperatures(CarWheel& wheel, const WheelTyre& tyre, float dt, float airflow,
                            bool oneSegment);
// The same for four wheels side by side (wheels[0..3], each with its own
// tyre), giving each wheel the bits of its own call of the one above.
void UpdateFourTyreTemperatures(CarWheel* wheels, const WheelTyre* const (&tyres)[4], float dt,
                                float airflow, bool oneSegment);
