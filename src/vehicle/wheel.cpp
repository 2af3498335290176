#include "vehicle/wheel.h"

#include "core/base/tagged_stream.h"
#include "vehicle/tyre_tables.h"
#include "vehicle/wheel_lanes.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace {

constexpr float RubberHeat = 910.0f * 2000.0f; ///< specific heat × density
constexpr float RimHeat = 1000.0f * 2700.0f;
constexpr float AirHeat = 1005.0f;
constexpr float Pi = 3.14159265f;

// Rounded half away from zero and held within 0..high (NaN gives 0).
uint8_t ByteInRange(float value, int high) {
    if (!(value > 0)) return 0;
    if (value >= float(high)) return uint8_t(high);
    // value lies in (0, high): its whole part and the exact remainder give
    // what std::lround gives, without the library call.
    int whole = int(value);
    return uint8_t(value - float(whole) >= 0.5f ? whole + 1 : whole);
}

uint8_t TemperatureToByte(float kelvin) {
    return ByteInRange(
        (kelvin - AmbientTemperature) * 63.0f / (TyreDisplayCeiling - AmbientTemperature), 63);
}

struct Vec2f {
    float x, z;
};

Vec2f Sub(Vec2f a, Vec2f b) {
    return {a.x - b.x, a.z - b.z};
}

// The wheel plane and the centre offset from the steering axis's x-z
// direction (a, b).
void PlaceWheelPlane(CarWheel& w, const WheelTyre& tyre, float a, float b) {
    float s = w.sideSign, d1 = w.geometryDirection[0], d2 = w.geometryDirection[1];
    // p is the wheel's outward axle; the stored axle direction points to the
    // car's left on both sides, so that forward rolling turns every wheel
    // with a positive angular speed.
    Vec3 p = {s * (a * d1 + b * d2), 0, s * (b * d1 - a * d2)};
    w.planeDirection = s == 0 ? p : p * -s;
    // The wheel centre lies the side offset out along p and the radius below
    // the upright, across p in the x-z plane: (s p.z, -s p.x) points down on
    // either side of the car, as the mirror image of the other side.
    w.centreOffset = {tyre.sideOffset * p.x + tyre.radius * s * p.z, 0,
                      tyre.sideOffset * p.z - tyre.radius * s * p.x};
}

// The direction of wheel travel about the instant centre of the arms, or
// straight along the arm's normal when the arms are (almost) parallel.
inline Vec3 TravelAxis(const CarWheel& w, Vec2f n, Vec2f e, float theta, float sign) {
    float k = n.x * e.x + n.z * e.z;
    if (std::fabs(k) <= 0.001f) return {-w.sideSign * std::sin(theta), 0, std::cos(theta)};
    float t = (n.x * w.instantCentreOffset.x + n.z * w.instantCentreOffset.z) / k;
    Vec2f centre = {w.lowerPivot[0] + t * e.x, w.lowerPivot[1] + t * e.z};
    Vec2f wheel = {w.pivotPosition.x + w.centreOffset.x, w.pivotPosition.z + w.centreOffset.z};
    Vec3 axis = k < 0 ? Vec3{centre.z - wheel.z, 0, wheel.x - centre.x}
                      : Vec3{wheel.z - centre.z, 0, centre.x - wheel.x};
    float length = std::sqrt(Dot(axis, axis));
    if (length > 0) axis = axis * (sign / length);
    // Compression lifts the wheel towards the body: the axis points up. The
    // sign of k alone flips it whenever the strut or upper arm passes square
    // to the lower arm, which turns the spring upside down.
    if (axis.z < 0) axis = axis * -1.0f;
    return axis;
}

// The lower arm of the types 3 and 4 at load c (compression plus suspension
// bend): its length, angle and direction.
struct LowerArm {
    float length, theta;
    Vec2f e;
};

LowerArm LowerArmAt(const CarWheel& w, const WheelTyre& tyre, float c) {
    float length = tyre.lowerArmLength - w.lowerArmBend;
    float theta = c / length + w.baseArmAngle;
    return {length, theta, {w.sideSign * std::cos(theta), std::sin(theta)}};
}

void ArmAndStrut(CarWheel& w, const WheelTyre& tyre, const LowerArm& arm) {
    float s = w.sideSign, length = arm.length, theta = arm.theta;
    Vec2f e = arm.e;
    Vec3 end = {w.lowerPivot[0] + length * e.x, w.position.y, w.lowerPivot[1] + length * e.z};
    Vec3 axis = w.topMount - end;
    float axisLength = std::sqrt(Dot(axis, axis));
    if (axisLength > 0) w.steeringAxis = axis * (1.0f / axisLength);
    w.pivotPosition = end + w.steeringAxis * tyre.uprightHalfHeight;
    float planar =
        std::sqrt(w.steeringAxis.x * w.steeringAxis.x + w.steeringAxis.z * w.steeringAxis.z);
    float a = planar > 0 ? w.steeringAxis.x / planar : 0,
          b = planar > 0 ? w.steeringAxis.z / planar : 1;
    PlaceWheelPlane(w, tyre, a, b);
    w.suspensionAxis = TravelAxis(w, {a, b}, e, theta, s);
}

void DoubleWishbone(CarWheel& w, const WheelTyre& tyre, const LowerArm& lowerArm) {
    float s = w.sideSign;
    float lower = lowerArm.length;
    float upper = tyre.upperArmLength - w.upperArmBend;
    float theta = lowerArm.theta;
    Vec2f e = lowerArm.e;
    Vec2f end = {w.lowerPivot[0] + lower * e.x, w.lowerPivot[1] + lower * e.z};
    // The uprights of the cars stand square (angle 0), where cos is exactly 1
    // and sin the angle itself (keeping the sign of zero): no library calls.
    float angle = tyre.uprightAngle;
    float cosine = angle == 0 ? 1.0f : std::cos(angle), sine = angle == 0 ? angle : std::sin(angle);
    float g = 2.0f * tyre.uprightHalfHeight * cosine;
    Vec2f top = {w.upperPivot[0], w.upperPivot[1]};
    Vec2f span = Sub(end, top);
    float dist = std::sqrt(span.x * span.x + span.z * span.z);
    if (!(dist > 0)) return;
    Vec2f unit = {span.x / dist, span.z / dist};
    float along = (upper * upper + dist * dist - g * g) / (2.0f * dist);
    float h2 = upper * upper - along * along;
    if (!(h2 >= 0.001f)) return; // the arms cannot meet: keep the last geometry
    float h = s * std::sqrt(h2);
    Vec2f joint = {top.x + along * unit.x - h * unit.z, top.z + along * unit.z + h * unit.x};
    w.pivotPosition = {(end.x + joint.x) * 0.5f, w.position.y, (end.z + joint.z) * 0.5f};
    float scale = 0.5f / tyre.uprightHalfHeight;
    w.steeringAxis =
        Vec3{joint.x - end.x, -2.0f * tyre.uprightHalfHeight * sine, joint.z - end.z} * scale;
    PlaceWheelPlane(w, tyre, (joint.x - end.x) / g, (joint.z - end.z) / g);
    Vec2f arm = Sub(joint, top);
    w.suspensionAxis = TravelAxis(w, {-arm.z / upper, arm.x / upper}, e, theta, 1.0f);
}

void ArmGeometry(CarWheel& w, const WheelTyre& tyre, const LowerArm& arm) {
    if (w.suspensionType == 3)
        ArmAndStrut(w, tyre, arm);
    else
        DoubleWishbone(w, tyre, arm);
}

// The slider types (1, 2 and 5): the pivot moves along the suspension axis
// from the mount by the load c.
inline void SlideAlongAxis(CarWheel& w, float c) {
    w.pivotPosition = Vec3{w.position.x, w.position.y, w.mountHeight} + w.suspensionAxis * c;
}

// The compression after h seconds at the compression speed, held within the
// travel, where the wheel stops.
void MoveFreely(CarWheel& w, float h) {
    w.compression += h * w.compressionSpeed;
    if (w.compression < 0) {
        w.compression = 0;
        w.compressionSpeed = 0;
    } else if (w.compression > w.travelLimit) {
        w.compression = w.travelLimit;
        w.compressionSpeed = 0;
    }
}

} // namespace

void InitWheel(CarWheel& wheel) {
    wheel.definitionPosition = {};
    wheel.previousSurface = -1;
    ResetWheelState(wheel);
    RepairSuspension(wheel);
}

void ResetWheelState(CarWheel& w) {
    w.longitudinalSlipScale = w.lateralSlipScale = w.spareScale = 1.0f;
    w.pressure = AtmosphericPressure;
    w.previousSurface = -1;
    w.spinAngle = Pi;
    std::fill_n(w.ribLoadShares, 3, 0.0f);
    w.gripLimit = 0;
    w.compression = w.compressionSpeed = w.angularSpeed = w.lastTurn = 0;
    w.torqueSum = 0;
    w.wheelForce = w.rollingDirection = w.previousContact = w.contact = w.deformation = {};
    w.dragAnchor = {};
    w.combinedSlip = w.displaySlip = w.load = w.contactWidth = w.gripPerLoad = 0;
    w.frictionRatio = w.depth = w.contactCosine = 0;
    w.longitudinalDeformation = w.lateralDeformation = w.gripFactor = w.spare = 0;
    w.tyreContact = {};
    w.sideContact = {};
    w.sideAnchor = {};
    w.sideDepth = 0;
    std::fill_n(w.contactFlags, 4, uint8_t(0));
    std::fill_n(w.bump, 3, 0);
}

void RepairSuspension(CarWheel& w) {
    w.suspensionBend = w.upperArmBend = w.lowerArmBend = 0;
    w.suspensionState = w.upperLinkState = w.lowerLinkState = w.steeringState = 0;
    w.deflated = 0;
    w.position = w.definitionPosition;
}

void BreakSuspension(CarWheel& w) {
    w.suspensionState = 3;
    w.springRate = w.bumpRate = w.reboundRate = 0;
}

bool ReadWheelPosition(CarWheel& wheel, TaggedStream& s) {
    float x = ReadFloatClamped(s, -100.0f, 100.0f);
    float y = ReadFloatClamped(s, -100.0f, 100.0f);
    float z = ReadFloatClamped(s, -100.0f, 100.0f);
    if (s.overrun) return false;
    wheel.definitionPosition = {x, y, z};
    return true;
}

void InitTyreTemperatures(CarWheel& w, const WheelTyre& tyre, bool oneSegment) {
    w.deflated = 0;
    const TyreCompound& compound = TyreCompounds[std::clamp(tyre.type, 0, TyreTypeCount - 1)];
    float t = std::max(compound.optimumTemperature - 20.0f + 273.15f, AmbientTemperature);
    std::fill_n(w.temperatureBytes, 8, TemperatureToByte(t));
    w.treadBytes[0] = w.treadBytes[1] = w.treadBytes[2] = 7;
    w.treadBytes[3] = 0;
    w.rimHeat = tyre.rimVolumeFactor * RimHeat * t;
    w.gasHeat = w.gasMass * AirHeat * t;
    int segments = oneSegment ? 1 : TreadSegments;
    float r = tyre.radius;
    for (int i = 0; i < segments; ++i) {
        TreadSegment& seg = w.tread[i];
        for (TreadRib& rib : seg.ribs) {
            rib.thickness = r * 0.03f;
            rib.coreHeat = tyre.treadMassFactor * 910.0f * rib.thickness * 2000.0f * t;
            rib.surfaceHeat = r * 0.001f * tyre.treadMassFactor * 910.0f * 2000.0f * t;
        }
        seg.innerSideHeat = seg.outerSideHeat =
            r * 0.015f * tyre.sidewallMassFactor * RubberHeat * t;
        seg.dirt = 0;
    }
}

bool TyreWornOut(const CarWheel& w, int percent) {
    int limit = int(std::lround(float(100 - percent) * 0.07f));
    for (int i = 0; i < 3; ++i)
        if (w.treadBytes[i] <= limit) return true;
    return w.deflated != 0;
}

void TreadToSingleSegment(CarWheel& w) {
    TreadSegment& seg = w.tread[0];
    for (TreadRib& rib : seg.ribs) {
        rib.coreHeat *= 16.0f;
        rib.surfaceHeat *= 16.0f;
    }
    seg.innerSideHeat *= 16.0f;
    seg.outerSideHeat *= 16.0f;
}

void TreadToAllSegments(CarWheel& w) {
    TreadSegment& seg = w.tread[0];
    for (TreadRib& rib : seg.ribs) {
        rib.coreHeat /= 16.0f;
        rib.surfaceHeat /= 16.0f;
    }
    seg.innerSideHeat /= 16.0f;
    seg.outerSideHeat /= 16.0f;
    for (int i = 1; i < TreadSegments; ++i) w.tread[i] = seg;
}

void SuspensionGeometry(CarWheel& w, const WheelTyre& tyre) {
    float c = w.compression + w.suspensionBend;
    switch (w.suspensionType) {
    case 0:
        w.pivotPosition = {w.position.x, w.position.y, w.mountHeight};
        break;
    case 1:
    case 2:
    case 5:
        SlideAlongAxis(w, c);
        break;
    case 3:
    case 4:
        ArmGeometry(w, tyre, LowerArmAt(w, tyre, c));
        break;
    default:
        break;
    }
}

void FreeSuspension(CarWheel& w, const WheelTyre& tyre, float h) {
    MoveFreely(w, h);
    SuspensionGeometry(w, tyre);
}

void FreeSuspensions(CarWheel* const (&wheels)[4], const WheelTyre* const (&tyres)[4], float h) {
    LowerArm arms[4]; // set for the arm types, read for them alone
    for (int k = 0; k < 4; ++k) {
        CarWheel& w = *wheels[k];
        if (w.suspensionType == 0) continue;
        MoveFreely(w, h);
        if (w.suspensionType == 3 || w.suspensionType == 4)
            arms[k] = LowerArmAt(w, *tyres[k], w.compression + w.suspensionBend);
    }
    for (int k = 0; k < 4; ++k) {
        CarWheel& w = *wheels[k];
        switch (w.suspensionType) {
        case 1:
        case 2:
        case 5:
            SlideAlongAxis(w, w.compression + w.suspensionBend);
            break;
        case 3:
        case 4:
            ArmGeometry(w, *tyres[k], arms[k]);
            break;
        default:
            break;
        }
    }
}

namespace {

// What the temperature update works with for every tread element.
struct HeatExchange {
    float gasT;
    float tread;           ///< the tread's mass factor
    float surfaceCapacity; ///< of a rib's surface layer
    float sideCapacity;
    float k1, k2, k3, k4, k5;
};

// Each rib and sidewall of a segment exchanges heat with its neighbours, the
// gas and the air independently of every other element; what goes into the
// gas and the sums over the segments follow afterwards in a fixed order.
// Results per element: the core or sidewall temperature and the heat given
// to the gas, stored [rib][segment] and [side][segment].
struct SegmentHeat {
    float coreT[3][TreadSegments], coreQ[3][TreadSegments];
    float sideT[2][TreadSegments], sideQ[2][TreadSegments];
};

void ExchangeSegment(TreadSegment& seg, const HeatExchange& x, SegmentHeat& out, int i) {
    for (int k = 0; k < 3; ++k) {
        TreadRib& rib = seg.ribs[k];
        float coreT = rib.coreHeat / (rib.thickness * x.tread * 2000.0f * 910.0f);
        float surfaceT = rib.surfaceHeat / x.surfaceCapacity;
        float q1 = (surfaceT - coreT) * x.k1;
        float q2 = (coreT - x.gasT) * x.k2;
        rib.surfaceHeat += (AmbientTemperature - surfaceT) * x.k3 - q1;
        rib.coreHeat += q1 - q2;
        out.coreT[k][i] = coreT;
        out.coreQ[k][i] = q2;
    }
    float* heats[2] = {&seg.innerSideHeat, &seg.outerSideHeat};
    for (int k = 0; k < 2; ++k) {
        float t = *heats[k] / x.sideCapacity;
        float q = (t - x.gasT) * x.k4;
        *heats[k] += (AmbientTemperature - t) * x.k5 - q;
        out.sideT[k][i] = t;
        out.sideQ[k][i] = q;
    }
}

#if defined(__SSE2__)
// A segment is twelve floats: thickness, core and surface heat of the three
// ribs, the two sidewall heats and the dirt. Four segments side by side (of
// one wheel, or the same segment of four wheels), turned in three 4 × 4
// blocks, give every field as one register over the four; every lane then
// takes the same operations as ExchangeSegment.
static_assert(sizeof(TreadSegment) == 12 * sizeof(float));
static_assert(offsetof(TreadSegment, innerSideHeat) == 9 * sizeof(float));

// HeatExchange with its own values in each lane.
struct HeatExchange4 {
    Lanes4 gasT, tread, surfaceCapacity, sideCapacity, k1, k2, k3, k4, k5;
};

// SegmentHeat's results of the four segments in the lanes.
struct ElementHeat4 {
    Lanes4 coreT[3], coreQ[3], sideT[2], sideQ[2];
};

void LoadSegmentFields(float* const (&p)[4], Lanes4 (&f)[12]) {
    for (int b = 0; b < 3; ++b) {
        __m128 r0 = _mm_loadu_ps(p[0] + 4 * b), r1 = _mm_loadu_ps(p[1] + 4 * b),
               r2 = _mm_loadu_ps(p[2] + 4 * b), r3 = _mm_loadu_ps(p[3] + 4 * b);
        Transpose4(r0, r1, r2, r3);
        f[4 * b] = Lanes4(r0), f[4 * b + 1] = Lanes4(r1), f[4 * b + 2] = Lanes4(r2),
              f[4 * b + 3] = Lanes4(r3);
    }
}

void StoreSegmentFields(float* const (&p)[4], const Lanes4 (&f)[12]) {
    for (int b = 0; b < 3; ++b) {
        __m128 r0 = f[4 * b].v, r1 = f[4 * b + 1].v, r2 = f[4 * b + 2].v, r3 = f[4 * b + 3].v;
        Transpose4(r0, r1, r2, r3);
        _mm_storeu_ps(p[0] + 4 * b, r0);
        _mm_storeu_ps(p[1] + 4 * b, r1);
        _mm_storeu_ps(p[2] + 4 * b, r2);
        _mm_storeu_ps(p[3] + 4 * b, r3);
    }
}

ElementHeat4 ExchangeSegmentFields(Lanes4 (&f)[12], const HeatExchange4& x) {
    ElementHeat4 out;
    const Lanes4 ambient = AmbientTemperature;
    for (int k = 0; k < 3; ++k) {
        Lanes4 &thickness = f[3 * k], &core = f[3 * k + 1], &surface = f[3 * k + 2];
        Lanes4 coreT = core / (thickness * x.tread * 2000.0f * 910.0f);
        Lanes4 surfaceT = surface / x.surfaceCapacity;
        Lanes4 q1 = (surfaceT - coreT) * x.k1;
        Lanes4 q2 = (coreT - x.gasT) * x.k2;
        surface = surface + ((ambient - surfaceT) * x.k3 - q1);
        core = core + (q1 - q2);
        out.coreT[k] = coreT;
        out.coreQ[k] = q2;
    }
    for (int k = 0; k < 2; ++k) {
        Lanes4& heat = f[9 + k];
        Lanes4 t = heat / x.sideCapacity;
        Lanes4 q = (t - x.gasT) * x.k4;
        heat = heat + ((ambient - t) * x.k5 - q);
        out.sideT[k] = t;
        out.sideQ[k] = q;
    }
    return out;
}

void ExchangeFourSegments(TreadSegment* segs, const HeatExchange& x, SegmentHeat& out, int i) {
    float* const p[4] = {&segs[0].ribs[0].thickness, &segs[1].ribs[0].thickness,
                         &segs[2].ribs[0].thickness, &segs[3].ribs[0].thickness};
    Lanes4 f[12];
    LoadSegmentFields(p, f);
    const ElementHeat4 e = ExchangeSegmentFields(
        f, {x.gasT, x.tread, x.surfaceCapacity, x.sideCapacity, x.k1, x.k2, x.k3, x.k4, x.k5});
    for (int k = 0; k < 3; ++k) {
        Store(e.coreT[k], &out.coreT[k][i]);
        Store(e.coreQ[k], &out.coreQ[k][i]);
    }
    for (int k = 0; k < 2; ++k) {
        Store(e.sideT[k], &out.sideT[k][i]);
        Store(e.sideQ[k], &out.sideQ[k][i]);
    }
    StoreSegmentFields(p, f);
}
#endif

#if defined(__SSE2__)
// The gas heat and the segment sums of four wheels, one in each lane.
struct TreadSums4 {
    Lanes4 gasHeat, core[3], thickness[3], side[2], dirt;
};

// Segment i of four wheels, one wheel in each lane, adding to the sums in the
// order of the one-wheel loop, so each wheel keeps its own bits.
void ExchangeSegmentOfFourWheels(CarWheel* wheels, int i, const HeatExchange4& x, TreadSums4& sum) {
    float* const p[4] = {
        &wheels[0].tread[i].ribs[0].thickness, &wheels[1].tread[i].ribs[0].thickness,
        &wheels[2].tread[i].ribs[0].thickness, &wheels[3].tread[i].ribs[0].thickness};
    Lanes4 f[12];
    LoadSegmentFields(p, f);
    const ElementHeat4 e = ExchangeSegmentFields(f, x);
    for (int k = 0; k < 3; ++k) {
        sum.gasHeat = sum.gasHeat + e.coreQ[k];
        sum.core[k] = sum.core[k] + e.coreT[k];
        sum.thickness[k] = sum.thickness[k] + f[3 * k];
    }
    for (int k = 0; k < 2; ++k) {
        sum.gasHeat = sum.gasHeat + e.sideQ[k];
        sum.side[k] = sum.side[k] + e.sideT[k];
    }
    sum.dirt = sum.dirt + f[11];
    StoreSegmentFields(p, f);
}

// What one step reads of four wheels before their treads do anything, each
// worked out as UpdateTyreTemperatures does for one wheel.
struct HeatStart4 {
    HeatExchange4 x;
    Lanes4 rimT, pressureFactor;
};

HeatStart4 StartHeatStep4(CarWheel* const (&w)[4], const WheelTyre* const (&tyres)[4], float dt,
                          float airflow) {
    using W = CarWheel;
    using T = const WheelTyre;
    Lanes4 r = Each(tyres, [](T& t) { return t.radius; });
    Lanes4 tread = Each(tyres, [](T& t) { return t.treadMassFactor; });
    Lanes4 side = Each(tyres, [](T& t) { return t.sidewallMassFactor; });
    HeatStart4 s;
    HeatExchange4& x = s.x;
    x.gasT = Each(w, [](const W& wheel) { return wheel.gasHeat; }) /
             (Each(w, [](const W& wheel) { return wheel.gasMass; }) * AirHeat);
    s.rimT = Each(w, [](const W& wheel) { return wheel.rimHeat; }) /
             (Each(tyres, [](T& t) { return t.rimVolumeFactor; }) * RimHeat);
    s.pressureFactor =
        (AtmosphericPressure + Each(w, [](const W& wheel) { return wheel.pressure; })) /
        AtmosphericPressure;
    x.tread = tread;
    x.surfaceCapacity = tread * 2000.0f * 910.0f * r * 0.001f;
    x.sideCapacity = r * 0.015f * side * 2000.0f * 910.0f;
    x.k1 = tread / (r * 0.001f) * dt * 0.15f;
    x.k2 = dt * tread * 10.0f * s.pressureFactor;
    x.k3 = dt * tread * 10.0f * airflow;
    x.k4 = dt * side * 10.0f * s.pressureFactor;
    x.k5 = dt * side * 10.0f * airflow;
    return s;
}

// ByteInRange lane by lane, as 32-bit integers.
__m128i ByteInRange4(Lanes4 value, int high) {
    const __m128i whole = _mm_cvttps_epi32(value.v);
    const Mask4 up = value - Lanes4(_mm_cvtepi32_ps(whole)) >= 0.5f;
    const __m128i rounded = _mm_sub_epi32(whole, _mm_castps_si128(up.v));
    const __m128i top = _mm_castps_si128((value >= float(high)).v);
    const __m128i inRange =
        _mm_or_si128(_mm_and_si128(top, _mm_set1_epi32(high)), _mm_andnot_si128(top, rounded));
    return _mm_and_si128(_mm_castps_si128((value > 0.0f).v), inRange);
}

__m128i TemperatureToByte4(Lanes4 kelvin) {
    return ByteInRange4(
        (kelvin - AmbientTemperature) * 63.0f / (TyreDisplayCeiling - AmbientTemperature), 63);
}

// The summary bytes and the rim's exchange with the gas of four wheels, as
// UpdateTyreTemperatures takes them for one wheel; sum.gasHeat holds the
// wheels' gas heat after the tread's part.
void FinishHeatStep4(CarWheel* const (&w)[4], const WheelTyre* const (&tyres)[4],
                     const HeatStart4& s, const TreadSums4& sum, int segments, float dt,
                     float airflow) {
    using W = CarWheel;
    using T = const WheelTyre;
    const Lanes4 r = Each(tyres, [](T&t) { return t.radius; }), gasT = s.x.gasT, rimT = s.rimT;
    const Lanes4 perSegment = 1.0f / float(segments);
    // [byte][wheel]: the seven temperatures, then the four tread bytes.
    alignas(16) int32_t bytes[11][4];
    auto put = [&bytes](int row, __m128i b) {
        _mm_store_si128(reinterpret_cast<__m128i*>(bytes[row]), b);
    };
    int deflates = 0;
    for (int k = 0; k < 3; ++k) {
        Lanes4 core = sum.core[k] * perSegment;
        deflates |= Bits(core > TyreDisplayCeiling);
        put(TempInner + k, TemperatureToByte4(core));
        Lanes4 usable = r * 0.03f - r * 0.009f;
        put(7 + k, ByteInRange4((sum.thickness[k] * perSegment - r * 0.009f) * 7.0f / usable, 7));
    }
    put(TempGas, TemperatureToByte4(gasT));
    put(TempInnerSide, TemperatureToByte4(sum.side[0] * perSegment));
    put(TempOuterSide, TemperatureToByte4(sum.side[1] * perSegment));
    put(TempRim, TemperatureToByte4(rimT));
    put(10, ByteInRange4(sum.dirt * perSegment * 43.75f, 7));

    Lanes4 c = Each(tyres, [](T& t) { return t.rimWidth; }) *
               Each(tyres, [](T& t) { return t.rimRadius; }) * 2.0f * Pi * dt * 10.0f;
    Lanes4 q = (rimT - gasT) * c * s.pressureFactor;
    Lanes4 rimHeat = Each(w, [](const W& wheel) { return wheel.rimHeat; }) +
                     ((AmbientTemperature - rimT) * c * airflow * 0.1f - q);
    Lanes4 gasHeat = sum.gasHeat + q;
    float rimHeats[4], gasHeats[4];
    Store(rimHeat, rimHeats);
    Store(gasHeat, gasHeats);
    for (int j = 0; j < 4; ++j) {
        CarWheel& wheel = *w[j];
        if (deflates >> j & 1) wheel.deflated = 1;
        for (int b = 0; b < 7; ++b) wheel.temperatureBytes[b] = uint8_t(bytes[b][j]);
        for (int b = 0; b < 4; ++b) wheel.treadBytes[b] = uint8_t(bytes[7 + b][j]);
        wheel.rimHeat = rimHeats[j];
        wheel.gasHeat = gasHeats[j];
    }
}
#endif

} // namespace

void UpdateTyreTemperatures(CarWheel& w, const WheelTyre& tyre, float dt, float airflow,
                            bool oneSegment) {
    float r = tyre.radius, tread = tyre.treadMassFactor, side = tyre.sidewallMassFactor;
    float gasT = w.gasHeat / (w.gasMass * AirHeat);
    float rimCapacity = tyre.rimVolumeFactor * RimHeat;
    float rimT = w.rimHeat / rimCapacity;
    float pressureFactor = (AtmosphericPressure + w.pressure) / AtmosphericPressure;

    HeatExchange x;
    x.gasT = gasT;
    x.tread = tread;
    x.surfaceCapacity = tread * 2000.0f * 910.0f * r * 0.001f;
    x.sideCapacity = r * 0.015f * side * 2000.0f * 910.0f;
    x.k1 = tread / (r * 0.001f) * dt * 0.15f;
    x.k2 = dt * tread * 10.0f * pressureFactor;
    x.k3 = dt * tread * 10.0f * airflow;
    x.k4 = dt * side * 10.0f * pressureFactor;
    x.k5 = dt * side * 10.0f * airflow;

    int segments = oneSegment ? 1 : TreadSegments;
    SegmentHeat heat;
    int i = 0;
#if defined(__SSE2__)
    for (; i + 4 <= segments; i += 4) ExchangeFourSegments(&w.tread[i], x, heat, i);
#endif
    for (; i < segments; ++i) ExchangeSegment(w.tread[i], x, heat, i);

    float coreSum[3] = {}, thicknessSum[3] = {}, sideSum[2] = {}, dirtSum = 0;
    for (i = 0; i < segments; ++i) {
        const TreadSegment& seg = w.tread[i];
        for (int k = 0; k < 3; ++k) {
            w.gasHeat += heat.coreQ[k][i];
            coreSum[k] += heat.coreT[k][i];
            thicknessSum[k] += seg.ribs[k].thickness;
        }
        for (int k = 0; k < 2; ++k) {
            w.gasHeat += heat.sideQ[k][i];
            sideSum[k] += heat.sideT[k][i];
        }
        dirtSum += seg.dirt;
    }
    // The segment count is a power of two: its reciprocal is exact, and a
    // product by it gives the quotient's bits.
    static_assert((TreadSegments & (TreadSegments - 1)) == 0);
    const float perSegment = 1.0f / float(segments);
    for (int k = 0; k < 3; ++k) {
        float core = coreSum[k] * perSegment;
        if (core > TyreDisplayCeiling) w.deflated = 1;
        w.temperatureBytes[TempInner + k] = TemperatureToByte(core);
        float usable = r * 0.03f - r * 0.009f;
        w.treadBytes[k] =
            ByteInRange((thicknessSum[k] * perSegment - r * 0.009f) * 7.0f / usable, 7);
    }
    w.temperatureBytes[TempGas] = TemperatureToByte(gasT);
    w.temperatureBytes[TempInnerSide] = TemperatureToByte(sideSum[0] * perSegment);
    w.temperatureBytes[TempOuterSide] = TemperatureToByte(sideSum[1] * perSegment);
    w.temperatureBytes[TempRim] = TemperatureToByte(rimT);
    w.treadBytes[3] = ByteInRange(dirtSum * perSegment * 43.75f, 7);

    float c = tyre.rimWidth * tyre.rimRadius * 2.0f * Pi * dt * 10.0f;
    float q = (rimT - gasT) * c * pressureFactor;
    w.rimHeat += (AmbientTemperature - rimT) * c * airflow * 0.1f - q;
    w.gasHeat += q;
}

void UpdateFourTyreTemperatures(CarWheel* wheels, const WheelTyre* const (&tyres)[4], float dt,
                                float airflow, bool oneSegment) {
#if defined(__SSE2__)
    CarWheel* const w[4] = {&wheels[0], &wheels[1], &wheels[2], &wheels[3]};
    using W = CarWheel;
    const HeatStart4 s = StartHeatStep4(w, tyres, dt, airflow);
    TreadSums4 sum;
    sum.gasHeat = Each(w, [](const W& wheel) { return wheel.gasHeat; });
    for (int k = 0; k < 3; ++k) sum.core[k] = sum.thickness[k] = 0.0f;
    sum.side[0] = sum.side[1] = sum.dirt = 0.0f;
    const int segments = oneSegment ? 1 : TreadSegments;
    for (int i = 0; i < segments; ++i) ExchangeSegmentOfFourWheels(wheels, i, s.x, sum);
    FinishHeatStep4(w, tyres, s, sum, segments, dt, airflow);
#else
    for (int j = 0; j < 4; ++j)
        UpdateTyreTemperatures(wheels[j], *tyres[j], dt, airflow, oneSegment);
#endif
}
