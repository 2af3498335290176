// The tyre contact and force model. Frames: positions are world axes relative
// to the car position (as the contact planes are), directions world axes. The
// wheel's axle direction a points to the car's left; rolling direction
// R = a × n (forwards on a car going forwards, where the wheel turns with a
// positive angular speed), lateral direction L = R × n; a wheel's outer face
// lies along −a × side sign.
#include "vehicle/tyre_contact.h"

#include "vehicle/physics_set.h"
#include "vehicle/tyre_tables.h"
#include "vehicle/vec_lanes.h"
#include "vehicle/wheel.h"
#include "vehicle/wheel_lanes.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <initializer_list>
#include <new>

GripCurve TyreGripCurves[GripCurveCount];

namespace {

constexpr float Pi = 3.14159265f;
constexpr float TwoPi = 2 * Pi;
constexpr float RubberHeat = 910.0f * 2000.0f;
constexpr float LongStiffness = 2.0f;      ///< lengthwise tread stiffness over lateral
constexpr float StaticRatioTarmac = 0.95f; ///< the resting tread's share of the grip
constexpr float LooseLateralScale = 2.0f;  ///< lateral slip scale over lengthwise, loose
constexpr float SpringCap = 0.999f;        ///< the tread never deforms past the sidewall
constexpr float SlipScaleFactor = 0.35f;
// The grip factor of the patch falls as the patch's contact pressure E
// rises: rubber grips less the harder it is pressed, so that a wider tread
// (a lower contact pressure for the same load) grips more and the more
// loaded tyre of an axle gains less than the other loses. The sensitivity
// follows from PatchSoftness: grip = tread × GripPressure × (ReferenceE +
// PatchSoftness) / ((ReferenceE + 700000) × (E + PatchSoftness)), which is
// the grip of the plain form tread × GripPressure / (E + 700000) at the
// reference pressure, about that of a road tyre at its working load.
constexpr float GripPressure = 960000.06f;
constexpr float PatchSoftness = 140000;            ///< Pa
constexpr float ReferenceContactPressure = 125000; ///< Pa
constexpr float PatchGripScale =
    GripPressure * (ReferenceContactPressure + PatchSoftness) / (ReferenceContactPressure + 700000);

// The grip curves, as BuildGripCurve's constants: start slope A (per unit of
// slip over the knee), knee B, slope C at the knee, peak D, end slip E and end
// value F. They are friction ratios before the tyre-surface friction factor
// and the contact pressure term scale them; at the contact pressures of the
// default cars the term is 1.1 to 1.5, so that a road tyre (factor 1.05 to
// 1.15) peaks near 1.2 lengthwise and a slick (1.46 to 1.52, with a flatter
// crown and so a softer patch) near 2; sideways the peak is 0.86 of that.
// The knee sets the cornering stiffness (about 50 kN/rad for a 3 kN load on
// tarmac) and, with A, the slip of the peak (6 to 7 degrees for a road tyre,
// about 5 % of wheel slip lengthwise, where the slip counts twice).
// Tarmac: a clear peak that falls slowly, to 94 % of it at 20 % wheel slip
// and to 80 % lengthwise and 75 % sideways in a full slide (the anti-lock
// brakes work on the slow fall). Loose ground: a softer start, a later and
// flatter peak and little loss beyond it (the tyre digs in).
struct GripShape {
    float a, b, c, d, e, f;
};
constexpr GripShape GripShapes[GripCurveCount] = {
    {1.5f, 1.2f, 0, 1.0f, 9.6f, 0.80f},   // tarmac, lengthwise
    {1.5f, 1.2f, 0, 0.86f, 4.8f, 0.645f}, // tarmac, sideways
    {1.2f, 1.5f, 0, 1.0f, 3.0f, 0.90f},   // loose, lengthwise
    {1.0f, 1.8f, 0, 1.0f, 3.6f, 0.92f},   // loose, sideways
};

// For one wheel's float or four wheels' lanes alike.
template <class F> F PatchGrip(F contactPressure) {
    return PatchGripScale / (contactPressure + PatchSoftness);
}

float Clamp(float v, float low, float high) {
    return v < low ? low : v > high ? high : v;
}

// World position of a point relative to the car minus the other body's
// predicted position, for the moment of a reaction.
Vec3 FromOther(const PhysicsObject& body, const PhysicsObject& other, Vec3 point) {
    return Vec3{FixedToFloat(WrapSub(body.position.x, other.predictedPosition.x)),
                FixedToFloat(WrapSub(body.position.y, other.predictedPosition.y)),
                FixedToFloat(WrapSub(body.position.z, other.predictedPosition.z))} +
           point;
}

void ReactOn(PhysicsObject* other, const PhysicsObject& body, Vec3 point, Vec3 force, float h) {
    if (!other || other == &body) return;
    Vec3 impulse = force * -h;
    other->contactImpulse = other->contactImpulse + impulse;
    other->contactAngularImpulse =
        other->contactAngularImpulse + Cross(FromOther(body, *other, point), impulse);
}

// Everything one call works with. Only the call's arguments are set when it
// is made (for each wheel of a sub-step that the one-wheel stages work on):
// each other field is written by the stage that works it out before a later
// stage reads it. The contact search gives the plane's frame and depth, and
// the tread stages run only for a wheel it found on the ground (BeginContact
// clears the contact width, the contact search alone sets it).
struct Contact {
    Contact(CarWheel& wheel, const WheelTyre& tyre, PhysicsObject& b, bool fullMode, bool noDriver,
            float step, float invStep, float g, const Matrix3& o, const Columns3& columns)
        : w(wheel), t(tyre), body(b), full(fullMode), driverless(noDriver), h(step), invH(invStep),
          gravity(g), orientation(o), world(columns) {}
    CarWheel& w;
    const WheelTyre& t;
    PhysicsObject& body;
    bool full;
    bool driverless;
    float h, invH, gravity;
    const Matrix3& orientation;
    const Columns3& world; ///< the car's orientation, by columns
    float r, halfWidth, compressionLimit;
    float K;       ///< lateral tread stiffness, N/m
    Lanes3 centre; ///< wheel centre
    Lanes3 axle;   ///< a
    float rolled;  ///< r × angle turned
    int segment;
    bool loose;
    float dirtFactor;
    Lanes3 n, R, L;
    float d; ///< depth of the patch
    float treadFactor;
    float patchGrip; ///< the load that grips: E × P, or the spring load
    float slipScale;
    float speedR; ///< |m_R|
    float force;  ///< size of the road force of the slip stage
    float slipSpeed;
    bool lowSpeed;
    float mR, mL;    ///< the patch's movement along R and L
    Vec3 callerPart; ///< the caller's force on the wheel, with its weight
};

// Room for a sub-step's four Contacts, made only where the one-wheel stages
// run.
union Contacts4 {
    Contacts4() {}
    Contact c[4];
};

const TyreCompound& CompoundOf(const WheelTyre& t) {
    return TyreCompounds[t.type & 7];
}
// The grip curves of the wheel's ground, lengthwise and sideways.
const GripCurve& LongCurve(bool loose) {
    return TyreGripCurves[loose ? GripLooseLong : GripTarmacLong];
}
const GripCurve& LatCurve(bool loose) {
    return TyreGripCurves[loose ? GripLooseLat : GripTarmacLat];
}

// The wheel's surface type, no material for a type the tables do not hold.
int KnownSurface(int type) {
    return type >= 0 && type < SurfaceTypeCount ? type : NoMaterialSurface;
}

// How far the tyre gives before its rim: of one wheel, or of four in lanes.
template <class F> F CompressionLimit(F radius, F rimRadius) {
    return (radius - rimRadius) - 0.02f;
}

// The pressure of the tyre's gas (above the air's) at its heat, for a tyre
// that holds gas: of one wheel, or of four in lanes.
template <class F> F WarmPressure(F coldPressure, F gasHeat, F gasMass) {
    F gasT = gasHeat / (gasMass * 1005.0f);
    return (AtmosphericPressure + coldPressure) * gasT / AmbientTemperature - AtmosphericPressure;
}

// The tread segment's turns of the wheel's spin angle (16 segments a turn).
template <class F> F SegmentTurns(F spinAngle) {
    return 16.0f * spinAngle / TwoPi;
}

// The new pressure, also left in the wheel.
float UpdatePressure(CarWheel& w) {
    if (w.deflated) return w.pressure = w.coldPressure * 0.1f;
    if (w.gasMass > 0) return w.pressure = WarmPressure(w.coldPressure, w.gasHeat, w.gasMass);
    return w.pressure = w.coldPressure;
}

float TreadThickness(const TreadSegment& seg) {
    return seg.ribs[0].thickness + seg.ribs[1].thickness + seg.ribs[2].thickness;
}

// Where the tyre touches its plane, and how deep.
void FindContact(Contact& c) {
    CarWheel& w = c.w;
    const ContactPlane& plane = w.tyreContact.plane;
    const Lanes3 n = c.n = ToLanes(plane.currentNormal);
    Lanes3 R = Cross(c.axle, n); // at unit length, as Normalised gives it
    float length = std::sqrt(Dot(R, R));
    if (length > 0) R = R * (1.0f / length);
    const Lanes3 L = Cross(R, n);
    c.R = R;
    c.L = L;
    float cam = Dot(c.axle, n);
    w.contactCosine = cam;
    float lean = std::sqrt(std::max(0.0f, 1 - cam * cam)) - 1;
    Lanes3 offset = (L * -cam + n * lean) * c.t.profileRadius;
    float across = std::fabs(Dot(offset, L));
    if (across > c.halfWidth) offset = offset * (c.halfWidth / across);
    if (std::fabs(cam) > 0.866f) offset = offset * ((1 - std::fabs(cam)) * 7.4626865f);
    Lanes3 contact = c.centre + offset;
    w.contact = ToVec3(contact);
    c.d = Dot(ToLanes(plane.currentPoint) - contact, n) + TreadThickness(w.tread[c.segment]) / 3 -
          c.r * 0.03f;

    if (!c.full) {
        if (w.deflated) c.d -= c.compressionLimit;
        w.compression += c.d;
        if (w.compression > 0) {
            w.compressionSpeed = w.contactFlags[0] ? Clamp(c.d * c.invH, -16, 16) * 0.333f : 0.0f;
            SuspensionGeometry(w, c.t);
            w.contactWidth = c.t.treadWidth;
            w.contact = ToVec3(contact + n * c.d);
            w.load = w.springRate * w.compression - c.gravity * w.unsprungMass;
            w.depth = 0;
        }
    } else if (c.d > 0) {
        if (w.depth != 0) w.load = (c.d - w.depth) * c.t.contactDamping * c.invH;
        w.depth = c.d;
        w.contactWidth = c.t.treadWidth;
        w.contact = ToVec3(contact + n * c.d);
    }
}

// The tyre is off the ground.
void NoContact(Contact& c) {
    CarWheel& w = c.w;
    if (!c.full) {
        w.compression = 0;
        w.compressionSpeed = 0;
        SuspensionGeometry(w, c.t);
    }
    // Both deformations go: a lifted tread relaxes whole.
    w.longitudinalDeformation = w.lateralDeformation = 0;
    w.depth = 0;
    w.wheelForce = w.rollingDirection = w.deformation = {};
    w.gripFactor = w.frictionRatio = w.gripLimit = 0;
    w.contactFlags[0] = 0;
    w.contact = w.previousContact = ToVec3(c.centre);
}

// treadMass: the tyre's tread mass factor. For one rib's floats or four
// wheels' lanes alike.
template <class F> F RibWeight(F coreHeat, F thickness, F treadMass, F optimum) {
    F temp = coreHeat / (treadMass * thickness * RubberHeat);
    F x = (temp - optimum) / 60.0f;
    return 0.5f / (x * x + 1.0f) + 0.5f;
}
float RibWeight(const TreadRib& rib, float treadMass, float optimum) {
    return RibWeight(rib.coreHeat, rib.thickness, treadMass, optimum);
}

// Tread temperature, rolling heat and the grip factor.
void TreadGrip(Contact& c) {
    CarWheel& w = c.w;
    const WheelTyre& t = c.t;
    const TyreCompound& compound = CompoundOf(t);
    float optimum = compound.optimumTemperature + 273.15f;
    float friction = w.tyreContact.plane.currentFriction;
    // Held apart from the rubber the loops below write to.
    const float treadMass = t.treadMassFactor, heating = compound.heatingFactor;
    const float treadWidth = t.treadWidth;
    TreadSegment& seg = w.tread[c.segment];
    if (!c.full) {
        float sum = 0;
        for (const TreadRib& rib : seg.ribs) sum += RibWeight(rib, treadMass, optimum);
        c.treadFactor = sum * friction / 3 * c.dirtFactor;
        w.gripFactor = c.treadFactor * GripPressure / (w.pressure + 700000);
        w.gripPerLoad = w.deflated ? 0 : t.treadWidth;
        return;
    }
    // The camber sine is taken along the axle, which points to the car's left
    // on both sides: on the left-hand wheels the inner rib lies the other way,
    // so the sine turns with the side (a wheel on the centre line counts as a
    // right-hand one).
    float inward = w.contactCosine * (w.sideSign < 0 ? -1.0f : 1.0f);
    float edge = (c.d - t.treadWidth * 0.02f) * 1.6f;
    float* share = w.ribLoadShares;
    share[0] = std::max(0.0f, c.halfWidth * inward + edge);
    share[1] = c.d;
    share[2] = std::max(0.0f, edge - c.halfWidth * inward);
    float scrub = 0.4f * (std::fabs(w.longitudinalDeformation) + std::fabs(w.lateralDeformation));
    float rolled = std::fabs(c.rolled);
    bool heats = !PhysicsCatchUp && !w.deflated;
    float added = 0;
    float weighted = 0, total = 0;
    for (int i = 0; i < 3; ++i) {
        TreadRib& rib = seg.ribs[i];
        if (heats) {
            float q = (share[i] + scrub) * rib.thickness * heating * treadWidth * rolled * 260;
            rib.coreHeat += q;
            added += q;
        }
        weighted += RibWeight(rib, treadMass, optimum) * share[i] * friction;
        total += share[i];
    }
    float mean = total / 3, spread = 0;
    for (int i = 0; i < 3; ++i) spread += (share[i] - mean) * (share[i] - mean);
    c.treadFactor = weighted / total * (1 - 0.25f * std::sqrt(spread / 6) / mean) * c.dirtFactor;
    if (heats) {
        float k = c.r * 0.015f * rolled * heating * 280;
        float inner = (scrub + share[0]) * k, outer = (scrub + share[2]) * k;
        seg.innerSideHeat += inner;
        seg.outerSideHeat += outer;
        added += inner + outer;
    }
    if (rolled > 1e-06f) w.torqueSum -= added / w.lastTurn;
}

// The load of the patch (full mode).
void PatchLoad(Contact& c) {
    CarWheel& w = c.w;
    const WheelTyre& t = c.t;
    float patch = t.patchFactor * c.d;
    float effective = w.pressure / (1 + 0.001f * t.profileRadius * c.r / (c.d * c.d));
    c.patchGrip = effective * patch;
    w.load += c.patchGrip;
    if (c.d <= c.compressionLimit) {
        w.gripPerLoad = patch / w.contactWidth;
        w.gripFactor = c.treadFactor * PatchGrip(effective);
    } else {
        // The rim is on the road.
        w.load += (c.d - c.compressionLimit) * w.unsprungMass * 50000;
        w.gripPerLoad = 0;
        w.gripFactor = 0.25f;
    }
}

// Below the low-speed threshold: the tread is a spring that holds
// up to the static share of the grip.
void StaticTread(Contact& c, float mR, float mL) {
    CarWheel& w = c.w;
    Lanes3 deformation = ToLanes(w.deformation);
    float l = Dot(deformation, c.R), q = Dot(deformation, c.L);
    float rolled = std::fabs(c.rolled);
    l += (c.rolled - l * rolled / c.r) - mR;
    q += -q * rolled / c.r - mL;
    float fR = LongStiffness * c.K * l, fL = c.K * q;
    float size = std::sqrt(fR * fR + fL * fL);
    float ratio = c.loose ? 1.0f : StaticRatioTarmac;
    w.frictionRatio = ratio;
    float cap = std::min(ratio * w.gripLimit, (c.r - c.t.rimRadius) * c.K * SpringCap);
    w.gripLimit = cap;
    if (size > cap) {
        w.displaySlip = 2 * c.slipScale;
        float scale = cap / size;
        l *= scale;
        q *= scale;
        c.slipSpeed = (1 - scale) * size / c.K;
        size = cap;
    }
    c.force = size;
    w.longitudinalDeformation = l;
    w.lateralDeformation = q;
}

// Rolling: slip against the grip curves.
void RollingTread(Contact& c, float mR, float mL) {
    CarWheel& w = c.w;
    float s = c.slipScale, speed = c.speedR;
    float sigma = (c.rolled - mR) * LongStiffness / speed;
    // Camber pushes the tyre towards the side its top leans to: the camber
    // sine is positive for a tyre leaning towards +L.
    float lambda = 0.1f * w.contactCosine - mL / speed;
    float kappa = std::sqrt(sigma * sigma + lambda * lambda);
    if (!c.loose && kappa > s) {
        // Deep in the slide the plain slip ratio takes over.
        float plain = (c.rolled - mR) / speed;
        float t = std::min(1.0f, (kappa - s) / (3 * s));
        sigma += (plain - sigma) * (3 - 2 * t) * t * t;
        kappa = std::sqrt(sigma * sigma + lambda * lambda);
    }
    w.combinedSlip = kappa;
    c.slipSpeed = speed * kappa;
    w.displaySlip = std::min(2 * s, kappa);
    const GripCurve& along = LongCurve(c.loose);
    const GripCurve& across = LatCurve(c.loose);
    float x = along.knee * kappa / s;
    float follow = c.full ? 0.05f : 0.2f;
    if (kappa < 0.0001f) {
        w.frictionRatio = ReadGripCurve(along, x);
        c.slipSpeed = 0;
        c.force = 0;
        w.longitudinalDeformation -= w.longitudinalDeformation * follow;
        w.lateralDeformation -= w.lateralDeformation * follow;
        return;
    }
    float muLong = ReadGripCurve(along, x), muLat = ReadGripCurve(across, x);
    float share = lambda / kappa;
    float mu = muLong + (muLat - muLong) * share * share;
    w.frictionRatio = mu;
    float force = std::min(mu * w.gripLimit, (c.r - c.t.rimRadius) * c.K * SpringCap);
    c.force = force;
    if (x > 0.001f) {
        float linear = x * along.samples[0] / along.step;
        c.slipSpeed *= (linear - mu) / linear;
    }
    float targetL = force / kappa * sigma / c.K / LongStiffness;
    float targetQ = force / kappa * lambda / c.K;
    w.longitudinalDeformation += (targetL - w.longitudinalDeformation) * follow;
    w.lateralDeformation += (targetQ - w.lateralDeformation) * follow;
}

// Dirt comes off on tarmac and sticks on loose ground; sliding
// heats the surface and wears the rubber.
void DirtAndWear(Contact& c) {
    CarWheel& w = c.w;
    const WheelTyre& t = c.t;
    TreadSegment& seg = w.tread[c.segment];
    float rolled = std::fabs(c.rolled);
    const SurfaceProperties& surface = SurfaceTable[w.surfaceType];
    if (c.loose) {
        if (seg.dirt < surface.dirtLevel / 100.0f)
            seg.dirt = std::min(0.16f, seg.dirt + 4e-06f / t.treadMassFactor * w.gripLimit *
                                                      surface.dirtLevel * rolled);
        return;
    }
    seg.dirt -= 6e-08f / t.treadMassFactor * w.gripLimit * seg.dirt * rolled;
    if (seg.dirt < 0.01f) seg.dirt = 0;
    if (w.deflated) return;
    const TyreCompound& compound = CompoundOf(t);
    const float share[3] = {w.ribLoadShares[0], w.ribLoadShares[1], w.ribLoadShares[2]};
    float total = share[0] + share[1] + share[2];
    float minimum = c.r * 0.009f;
    float work = c.force * c.slipSpeed / total; ///< per unit of rib load share
    // Held apart from the rubber the loop writes to.
    const float heating = compound.heatingFactor, wear = compound.wearFactor;
    const float dirtLoss = 1e-06f / t.treadMassFactor;
    for (int i = 0; i < 3; ++i) {
        TreadRib& rib = seg.ribs[i];
        float e = share[i] * work;
        rib.surfaceHeat += e * heating * 0.00032f;
        seg.dirt -= dirtLoss * seg.dirt * e;
        if (seg.dirt < 0.01f) seg.dirt = 0;
        if (c.driverless) continue;
        rib.thickness -= e * wear;
        if (rib.thickness <= minimum) {
            rib.thickness = minimum;
            w.deflated = 1;
        }
    }
}

// The road force from the tread's deformation.
void RoadForce(Contact& c, Vec3& wheelForce) {
    CarWheel& w = c.w;
    w.wheelForce = ToVec3(c.n * w.load);
    const Lanes3 R = c.R, L = c.L;
    Lanes3 D = R * w.longitudinalDeformation + L * w.lateralDeformation;
    Lanes3 force =
        R * (LongStiffness * c.K * w.longitudinalDeformation) + L * (c.K * w.lateralDeformation);
    if (c.full) force = force + (D - ToLanes(w.deformation)) * (c.t.contactDamping * c.invH);
    w.deformation = ToVec3(D);
    w.rollingDirection = ToVec3(R);
    w.wheelForce = ToVec3(ToLanes(w.wheelForce) + force);
    wheelForce = wheelForce + w.wheelForce;
    w.torqueSum -= Dot(force, R) * c.r;
    if (!c.full && c.lowSpeed) w.torqueSum *= c.speedR * c.invH / c.r / TwoPi;
    ReactOn(w.tyreContact.hit.object, c.body, w.contact, w.wheelForce, c.h);
    w.contact = w.contact + w.deformation;
    w.contactFlags[0] = 1;
}

// The outer face of the wheel against walls and objects.
void SideContact(Contact& c, const Vec3& hub) {
    CarWheel& w = c.w;
    PhysicsObject& body = c.body;
    Vec3 side = ToVec3(ToLanes(hub) + c.axle * (-w.sideSign * (c.halfWidth + c.t.sideOffset)));
    const ContactPlane& plane = w.sideContact.plane;
    Vec3 n = plane.currentNormal;
    float depth = w.contactFlags[3] ? Dot(plane.currentPoint - side, n) : 0.0f;
    if (!(depth > 0)) {
        w.sideAnchor = side;
        w.sideDepth = 0;
        w.contactFlags[2] = 0;
        return;
    }
    Vec3 p = side + n * depth;
    float k = body.stiffness, damping = body.damping;
    PhysicsObject* other = w.sideContact.hit.object;
    if (other && other != &body) {
        k = std::min(k, other->stiffness);
        damping = std::min(damping, other->damping);
    }
    Vec3 T = (w.sideAnchor - p) * k;
    float rate = Clamp((depth - w.sideDepth) * c.invH, -4, 4);
    w.sideDepth = depth;
    float normal = k * depth + damping * rate;
    float limit = plane.currentFriction * body.friction * normal;
    if (limit * limit >= 0.0001f) {
        float t2 = Dot(T, T);
        if (t2 > limit * limit) {
            T = T * (limit / std::sqrt(t2));
            w.sideAnchor = p + T * (1 / k);
        }
    } else {
        w.sideAnchor = p;
        T = {};
    }
    Vec3 force = n * normal + T;
    w.wheelForce = w.wheelForce + force;
    ReactOn(other, body, p, force, c.h);
    w.contactFlags[2] = 1;
}

// Full mode: overload bends the suspension and the steering.
void BendUnderLoad(Contact& c, Lanes3 u) {
    CarWheel& w = c.w;
    const Matrix3& orientation = c.orientation;
    const WheelTyre& t = c.t;
    float h = c.h;
    if (w.suspensionState != 3 && w.damageLimit1 > 0) {
        float along = Dot(u, ToLanes(w.wheelForce));
        if (along > w.damageLimit1) {
            float over = along / w.damageLimit1 - 1;
            w.suspensionBend += over * over * w.damageRate1 * c.r * h;
            if (w.suspensionBend > c.r * 0.03f) {
                w.suspensionBend = c.r * 0.03f;
                BreakSuspension(w);
            } else {
                w.suspensionState = 2;
            }
        }
    }
    if (w.sideSign == 0 || !(w.damageLimit2 > 0)) return;
    float sideForce = Dot(c.axle * w.sideSign, ToLanes(w.wheelForce));
    if (!(sideForce > w.damageLimit2)) return;
    float over = sideForce / w.damageLimit2 - 1, Q = over * over;
    float lowerShare = 1, upperShare = 0;
    if (w.contactFlags[2]) {
        Vec3 hitNormal = w.sideContact.hit.normal;
        if (w.steeringState != 3) {
            w.steeringDamageAngle -= Dot(hitNormal, Column(orientation, 1)) * Pi / 3 * Q * h;
            float bound = Pi / 8;
            if (std::fabs(w.steeringDamageAngle) >= bound) {
                w.steeringDamageAngle = Clamp(w.steeringDamageAngle, -bound, bound);
                w.steeringState = 3;
            } else {
                w.steeringState = 2;
            }
        }
        if (w.suspensionType == 4) {
            lowerShare = (1 - Dot(hitNormal, Column(orientation, 2))) * 0.5f;
            upperShare = 1 - lowerShare;
        }
    }
    auto bendArm = [&](float& bend, uint8_t& state, float length, float share) {
        if (state == 3) return;
        bend += Q * w.damageRate2 * share * h * length;
        if (bend >= length / 3) {
            bend = length / 3;
            state = 3;
        } else {
            state = 2;
        }
    };
    if (w.suspensionType == 3 || w.suspensionType == 4)
        bendArm(w.lowerArmBend, w.lowerLinkState, t.lowerArmLength, lowerShare);
    if (w.suspensionType == 4)
        bendArm(w.upperArmBend, w.upperLinkState, t.upperArmLength, upperShare);
}

// The spring, the damper and the anti-roll bar carry what they
// can; the rest moves the wheel along its travel. (The bar's force on the
// left wheel is positive when the right one is more compressed: it lifts the
// left wheel towards the body and so takes from what its spring carries.)
void Suspension(Contact& c) {
    CarWheel& w = c.w;
    if (w.suspensionType == 0) return;
    Lanes3 u = MulMat(c.world, ToLanes(w.suspensionAxis));
    Lanes3 wheelForce = ToLanes(w.wheelForce);
    float damper = w.compressionSpeed > 0 ? w.bumpRate : w.reboundRate;
    float f = Dot(u, wheelForce) - (damper * w.compressionSpeed + w.springRate * w.compression -
                                    w.springPreload - w.antiRollForce);
    if ((f <= 0 && w.compression <= 0) || (f > 0 && w.compression >= w.travelLimit)) f = 0;
    w.wheelForce = ToVec3(wheelForce - u * f);
    if (!c.full) return;
    if (w.unsprungMass > 0)
        w.compressionSpeed = Clamp(w.compressionSpeed + f / w.unsprungMass * c.h, -16, 16);
    BendUnderLoad(c, u);
}

// Loose ground drags at the wheel.
void SurfaceDrag(Contact& c, Vec3 callerPart) {
    CarWheel& w = c.w;
    w.wheelForce = w.wheelForce + callerPart;
    float drag = SurfaceTable[w.surfaceType].dragFactor;
    if (!w.contactFlags[0] || drag == 0) {
        w.dragAnchor = ToVec3(c.centre);
        return;
    }
    Vec3 v = ToVec3((ToLanes(w.dragAnchor) - c.centre) * c.K);
    float limit = drag * w.load;
    if (limit * limit >= 0.0001f) {
        float v2 = Dot(v, v);
        if (v2 > limit * limit) {
            v = v * (limit / std::sqrt(v2));
            w.dragAnchor = ToVec3(c.centre + ToLanes(v) * (1 / c.K));
        }
        w.wheelForce = w.wheelForce + v;
    } else {
        w.dragAnchor = ToVec3(c.centre);
    }
}

// Drive and brake turn the wheel.
void Spin(CarWheel& w, const WheelTyre& t, float brakeTorque, float h) {
    if (w.rotationalInertia > 0) {
        float perTorque = h / w.rotationalInertia;
        w.angularSpeed += perTorque * w.torqueSum;
        float b = perTorque * brakeTorque;
        if (std::fabs(w.angularSpeed) > b)
            w.angularSpeed -= w.angularSpeed > 0 ? b : -b;
        else
            w.angularSpeed = 0;
    }
    w.lastTurn = h * w.angularSpeed;
    if (t.hold) return;
    w.spinAngle += w.lastTurn;
    if (w.spinAngle > 32 * Pi)
        w.spinAngle -= 64 * Pi;
    else if (w.spinAngle < -32 * Pi)
        w.spinAngle += 64 * Pi;
}

// A vector of the wheel's frame in world axes: turned by the steering angle
// about the steering axis (Rodrigues' form; cs and sn the angle's cosine and
// sine), then by the car's orientation.
Lanes3 SteeredToWorld(const Columns3& orientation, Lanes3 axis, float cs, float sn, Lanes3 v) {
    Lanes3 turned = v * cs + Cross(axis, v) * sn + axis * (Dot(axis, v) * (1.0f - cs));
    return MulMat(orientation, turned);
}

// The axle direction, leaned by the sidewall's lateral flex: the
// lean's sine is the flex over the wheel's diameter, its cosine follows.
Lanes3 AxleDirection(const CarWheel& w, const WheelTyre& t, const Columns3& orientation,
                     Lanes3 steeringAxis, float steerCos, float steerSin) {
    float sn = Clamp(-w.lateralDeformation / (2 * t.radius), -1, 1);
    float cs = std::sqrt(1 - sn * sn);
    const Vec3& p = w.planeDirection;
    // About the wheel's forward axis, so that the wheel's foot follows the
    // tread towards the patch.
    Vec3 leaned = {p.x * cs + p.z * sn, p.y, p.z * cs - p.x * sn};
    return SteeredToWorld(orientation, steeringAxis, steerCos, steerSin, ToLanes(leaned));
}

} // namespace

void BuildTyreGripCurves() {
    for (int i = 0; i < GripCurveCount; ++i) {
        const GripShape& g = GripShapes[i];
        BuildGripCurve(TyreGripCurves[i], g.a, g.b, g.c, g.d, g.e, g.f);
    }
}

namespace {

// The curve at p = x / step, in steps.
float ReadGripCurveSteps(const GripCurve& c, float p) {
    if (!(p > 1)) return p * c.samples[0];
    if (p >= float(GripCurve::Samples)) return c.samples[GripCurve::Samples - 1];
    int i = int(p);
    return c.samples[i - 1] + (c.samples[i] - c.samples[i - 1]) * (p - float(i));
}

} // namespace

float ReadGripCurve(const GripCurve& c, float x) {
    return ReadGripCurveSteps(c, x / c.step);
}

float TyreStiffnessFactor(int tyreType, float treadWidth) {
    return TyreCompounds[tyreType & 7].stiffnessFactor * treadWidth * 10;
}

float TyrePatchFactor(float definitionFactor, float treadWidth, float radius) {
    return definitionFactor * treadWidth * std::sqrt(std::max(0.0f, radius) / 0.012f);
}

namespace {

// The stages before the wheel's frame and the contact search: pressure,
// sizes, tread segment and surface. wheelForce takes the wheel's weight.
void BeginContact(Contact& c, const Vec3& hub, Vec3& wheelForce) {
    CarWheel& w = c.w;
    const WheelTyre& t = c.t;
    const float pressure = UpdatePressure(w);
    const int surface = w.surfaceType = KnownSurface(w.surfaceType);
    c.r = t.radius;
    c.halfWidth = t.treadWidth * 0.5f;
    c.compressionLimit = CompressionLimit(t.radius, t.rimRadius);
    // A tread without stiffness would divide by zero below.
    c.K = std::max(1.0f, t.stiffnessFactor * pressure * 0.9f);

    c.rolled = c.r * w.lastTurn;
    wheelForce.z += c.gravity * w.unsprungMass;
    c.callerPart = wheelForce;
    w.load = w.contactWidth = w.displaySlip = 0;

    // Within ±32π the spin angle counts ±256 segments; an angle out of range
    // (a wheel gone wrong) reads segment 0 rather than overflowing.
    float turns = SegmentTurns(w.spinAngle);
    c.segment = c.driverless || !(std::fabs(turns) < 1024) ? 0 : int(turns) & 15;
    c.loose = SurfaceTable[surface].loose != 0;
    c.dirtFactor = c.loose ? 1 : 1 - w.tread[c.segment].dirt;
}

// The wheel centre and the axle direction in world axes.
void WheelFrame(Contact& c, const Vec3& hub) {
    CarWheel& w = c.w;
    float steerCos, steerSin;
    WheelSteerCosSin(w, steerCos, steerSin);
    const Lanes3 steeringAxis = ToLanes(w.steeringAxis);
    c.centre = ToLanes(hub) +
               SteeredToWorld(c.world, steeringAxis, steerCos, steerSin, ToLanes(w.centreOffset));
    c.axle = AxleDirection(w, c.t, c.world, steeringAxis, steerCos, steerSin);
}

// The patch's movement since the last sub-step, along R and L.
void PatchMovement(Contact& c) {
    CarWheel& w = c.w;
    Lanes3 m = c.centre - ToLanes(w.previousContact);
    w.previousContact = ToVec3(c.centre);
    c.mR = Dot(m, c.R);
    c.mL = Dot(m, c.L);
    c.speedR = std::fabs(c.mR);
    c.lowSpeed = c.speedR * c.invH / c.r < TwoPi;
    c.slipSpeed = 0;
}

// The load that grips and the slip scales from it.
void SlipScale(Contact& c) {
    CarWheel& w = c.w;
    w.gripLimit = c.patchGrip * w.gripFactor;
    float s = std::sqrt(std::max(0.0f, w.gripLimit) / (LongStiffness * c.r * c.K)) *
              LongCurve(c.loose).startSlopeProduct * SlipScaleFactor;
    c.slipScale = std::max(0.001f, s);
    w.longitudinalSlipScale = c.slipScale;
    w.lateralSlipScale = c.loose ? LooseLateralScale * c.slipScale : c.slipScale;
}

// The slip stage by the patch's speed, then dirt and wear.
void TreadSlip(Contact& c) {
    if (c.lowSpeed || c.w.gripPerLoad == 0)
        StaticTread(c, c.mR, c.mL);
    else
        RollingTread(c, c.mR, c.mL);
    if (c.full && !PhysicsCatchUp) DirtAndWear(c);
}

// The tread's stages of a wheel on the ground, from its grip to its wear.
void TreadStages(Contact& c) {
    TreadGrip(c);
    if (c.full) {
        PatchLoad(c);
    } else {
        c.patchGrip = c.w.load;
    }
    SlipScale(c);
    PatchMovement(c);
    TreadSlip(c);
}

// The stages after the tread's: the road force, the side of the wheel, the
// suspension, the drag of loose ground, the steering torque and the spin.
void FinishContact(Contact& c, const Vec3& hub, float brakeTorque, float* steerTorque,
                   Vec3& wheelForce) {
    CarWheel& w = c.w;
    if (w.contactWidth == 0) {
        NoContact(c);
    } else {
        RoadForce(c, wheelForce);
    }
    SideContact(c, hub);
    Suspension(c);
    SurfaceDrag(c, c.callerPart);
    if (c.full && w.axleIndex == 1)
        *steerTorque += Dot(Cross(ToLanes(w.contact) - ToLanes(hub), ToLanes(w.wheelForce)),
                            MulMat(c.world, ToLanes(w.steeringAxis)));
    Spin(w, c.t, brakeTorque, c.h);
}

} // namespace

void UpdateTyreContact(CarWheel& w, const WheelTyre& t, const TyreFrame& frame, const Vec3& hub,
                       float brakeTorque, float* steerTorque, float h, float invH, float gravity,
                       PhysicsObject& body, Vec3& wheelForce, bool driverless) {
    const bool full = steerTorque != nullptr;
    Contact c(w, t, body, full, driverless, h, invH, gravity, frame.orientation, frame.columns);
    BeginContact(c, hub, wheelForce);
    WheelFrame(c, hub);
    if (w.contactFlags[1]) FindContact(c);
    if (w.contactWidth != 0) TreadStages(c);
    FinishContact(c, hub, brakeTorque, steerTorque, wheelForce);
}

namespace {

#if defined(__SSE2__)

// Four wheels on the ground, side by side. Each stage reads all it needs
// from the wheels before it writes any of it back, so that the values are
// loaded once, lane by lane. The lane stages make no Contact: the one-wheel
// stages that may follow them get theirs from HandOn.
struct Wheels4 {
    CarWheel* w[4];
    const WheelTyre* t[4];
    TreadSegment* seg[4]; ///< the tread segments on the ground, from BeginContact4
    int segment[4];       ///< their indices, from BeginContact4
    bool loose[4];        ///< on loose ground, from BeginContact4
    // The call's arguments, for the lane stages and the Contacts of HandOn.
    PhysicsObject* body;
    const TyreFrame* frame;
    float h, invH, gravity;
    bool driverless;
};

Wheels4 MakeWheels4(const TyreCall (&calls)[4], PhysicsObject& body, const TyreFrame& frame,
                    float h, float invH, float gravity, bool driverless) {
    Wheels4 g;
    for (int k = 0; k < 4; ++k) {
        g.w[k] = calls[k].wheel;
        g.t[k] = calls[k].tyre;
    }
    g.body = &body;
    g.frame = &frame;
    g.h = h;
    g.invH = invH;
    g.gravity = gravity;
    g.driverless = driverless;
    return g;
}

// Two floats in a row of each of four wheels, at a, b, c and d: the first
// float's lanes and the second's, and back. A wheel's pair moves as one
// 64-bit word, in the low or the high half of a register that holds two
// wheels' pairs: two shuffles part the first and the second floats of four
// wheels, where a full turn about the diagonal would take eight.
void LoadPairs(const float* a, const float* b, const float* c, const float* d, Lanes4& first,
               Lanes4& second) {
    auto pair = [](const float* low, const float* high) {
        const __m128i xy = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(low));
        return _mm_loadh_pi(_mm_castsi128_ps(xy), reinterpret_cast<const __m64*>(high));
    };
    const __m128 ab = pair(a, b), cd = pair(c, d);
    first = Lanes4(_mm_shuffle_ps(ab, cd, _MM_SHUFFLE(2, 0, 2, 0)));
    second = Lanes4(_mm_shuffle_ps(ab, cd, _MM_SHUFFLE(3, 1, 3, 1)));
}
void StorePairs(float* a, float* b, float* c, float* d, Lanes4 first, Lanes4 second) {
    const __m128 ab = _mm_unpacklo_ps(first.v, second.v), cd = _mm_unpackhi_ps(first.v, second.v);
    _mm_storel_pi(reinterpret_cast<__m64*>(a), ab);
    _mm_storeh_pi(reinterpret_cast<__m64*>(b), ab);
    _mm_storel_pi(reinterpret_cast<__m64*>(c), cd);
    _mm_storeh_pi(reinterpret_cast<__m64*>(d), cd);
}
// f gives each wheel's first float of the pair by reference.
template <class T, class F> void EachPair(T* const (&p)[4], F f, Lanes4& first, Lanes4& second) {
    LoadPairs(&f(*p[0]), &f(*p[1]), &f(*p[2]), &f(*p[3]), first, second);
}
template <class T, class F> void PutEachPair(T* const (&p)[4], Lanes4 first, Lanes4 second, F f) {
    StorePairs(&f(*p[0]), &f(*p[1]), &f(*p[2]), &f(*p[3]), first, second);
}
// The wheel's and the tyre's fields that move as pairs or fours.
constexpr bool InARow(std::size_t first, std::initializer_list<std::size_t> rest) {
    for (std::size_t next : rest)
        if (next != (first += sizeof(float))) return false;
    return true;
}
static_assert(
    InARow(offsetof(CarWheel, coldPressure), {offsetof(CarWheel, gasMass)}) &&
        InARow(offsetof(CarWheel, longitudinalDeformation),
               {offsetof(CarWheel, lateralDeformation)}) &&
        InARow(offsetof(CarWheel, longitudinalSlipScale), {offsetof(CarWheel, lateralSlipScale)}) &&
        InARow(offsetof(CarWheel, combinedSlip), {offsetof(CarWheel, displaySlip)}) &&
        InARow(offsetof(CarWheel, angularSpeed), {offsetof(CarWheel, lastTurn)}) &&
        InARow(offsetof(CarWheel, depth), {offsetof(CarWheel, contactCosine)}) &&
        InARow(offsetof(TyreCompound, stiffnessFactor),
               {offsetof(TyreCompound, optimumTemperature), offsetof(TyreCompound, heatingFactor),
                offsetof(TyreCompound, wearFactor)}) &&
        InARow(offsetof(CarWheel, load),
               {offsetof(CarWheel, contactWidth), offsetof(CarWheel, gripPerLoad),
                offsetof(CarWheel, frictionRatio)}) &&
        InARow(offsetof(WheelTyre, radius), {offsetof(WheelTyre, rimRadius)}) &&
        InARow(offsetof(WheelTyre, treadWidth),
               {offsetof(WheelTyre, profileRadius), offsetof(WheelTyre, stiffnessFactor),
                offsetof(WheelTyre, patchFactor)}) &&
        InARow(offsetof(CarWheel, mountHeight),
               {offsetof(CarWheel, springRate), offsetof(CarWheel, bumpRate),
                offsetof(CarWheel, reboundRate)}) &&
        InARow(offsetof(CarWheel, compression),
               {offsetof(CarWheel, compressionSpeed), offsetof(CarWheel, springPreload),
                offsetof(CarWheel, antiRollForce)}),
    "the wheel's paired fields lie in a row");
// Four floats in a row of each wheel, the first at f(wheel), each in a
// register, as a turn about the diagonal gives them.
template <class T, class F> void EachFour(T* const (&p)[4], F f, Lanes4 (&out)[4]) {
    __m128 r[4];
    for (int k = 0; k < 4; ++k) r[k] = _mm_loadu_ps(&f(*p[k]));
    Transpose4(r[0], r[1], r[2], r[3]);
    for (int j = 0; j < 4; ++j) out[j] = Lanes4(r[j]);
}

// The wheels' three-vectors in lanes, and back: x and y as a pair, z on its
// own.
Vectors4 LoadVectors4(const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& d) {
    Vectors4 v;
    LoadPairs(&a.x, &b.x, &c.x, &d.x, v.x, v.y);
    v.z = MakeLanes4(a.z, b.z, c.z, d.z);
    return v;
}
void StoreVectors4(Vec3& a, Vec3& b, Vec3& c, Vec3& d, const Vectors4& v) {
    StorePairs(&a.x, &b.x, &c.x, &d.x, v.x, v.y);
    const __m128i z = _mm_castps_si128(v.z.v);
    _mm_store_ss(&a.z, v.z.v);
    _mm_store_ss(&b.z, _mm_castsi128_ps(_mm_shuffle_epi32(z, 1)));
    _mm_store_ss(&c.z, _mm_castsi128_ps(_mm_shuffle_epi32(z, 2)));
    _mm_store_ss(&d.z, _mm_castsi128_ps(_mm_shuffle_epi32(z, 3)));
}
// f gives each wheel's vector by reference.
template <class T, class F> Vectors4 EachVector(T* const (&p)[4], F f) {
    return LoadVectors4(f(*p[0]), f(*p[1]), f(*p[2]), f(*p[3]));
}
template <class T, class F> void PutEachVector(T* const (&p)[4], const Vectors4& v, F f) {
    StoreVectors4(f(*p[0]), f(*p[1]), f(*p[2]), f(*p[3]), v);
}
// The same into the contacts' lane-held vectors, whose fourth lane is never
// read.
template <class F> void PutEachLanes(Contact* const (&p)[4], const Vectors4& v, F f) {
    __m128 r0 = v.x.v, r1 = v.y.v, r2 = v.z.v, r3 = _mm_setzero_ps();
    Transpose4(r0, r1, r2, r3);
    f(*p[0]).v = r0;
    f(*p[1]).v = r1;
    f(*p[2]).v = r2;
    f(*p[3]).v = r3;
}

// The wheels' vectors by a matrix's rows, as MulMat gives each of them.
Vectors4 MulMat4(const Matrix3& m, const Vectors4& v) {
    auto row = [&](const float(&r)[3]) { return r[0] * v.x + r[1] * v.y + r[2] * v.z; };
    return {row(m.m[0]), row(m.m[1]), row(m.m[2])};
}

// SteeredToWorld of four wheels by the car's orientation. Always inline:
// WheelFrame4's two calls then share the matrix entries and 1 - cs, and the
// wheel centre, which the rest of the sub-step waits for, stays in registers.
[[gnu::always_inline]] inline Vectors4 SteeredToWorld4(const Matrix3& m, const Vectors4& axis,
                                                       Lanes4 cs, Lanes4 sn, const Vectors4& v) {
    return MulMat4(m, v * cs + Cross(axis, v) * sn + axis * (Dot(axis, v) * (1.0f - cs)));
}

// The tread segments on the ground of four wheels: each field of the
// segment in a register, one lane per wheel.
struct Treads4 {
    Lanes4 thickness[3], coreHeat[3], surfaceHeat[3];
    Lanes4 innerSideHeat, outerSideHeat, dirt;
};

// A segment's twelve floats as three rows of four: the rows of the four
// wheels, each turned about the diagonal, give a field of all four in each
// register, and back. Only bits move.
static_assert(sizeof(TreadSegment) == 12 * sizeof(float) && offsetof(TreadSegment, ribs) == 0 &&
                  sizeof(TreadRib) == 3 * sizeof(float) &&
                  offsetof(TreadSegment, innerSideHeat) == 9 * sizeof(float) &&
                  offsetof(TreadSegment, outerSideHeat) == 10 * sizeof(float) &&
                  offsetof(TreadSegment, dirt) == 11 * sizeof(float),
              "the tread segment is twelve floats in a row");
void LoadTreads4(TreadSegment* const (&seg)[4], Treads4& out) {
    Lanes4* const rows[3][4] = {
        {&out.thickness[0], &out.coreHeat[0], &out.surfaceHeat[0], &out.thickness[1]},
        {&out.coreHeat[1], &out.surfaceHeat[1], &out.thickness[2], &out.coreHeat[2]},
        {&out.surfaceHeat[2], &out.innerSideHeat, &out.outerSideHeat, &out.dirt}};
    for (int b = 0; b < 3; ++b) {
        __m128 r[4];
        for (int k = 0; k < 4; ++k)
            r[k] = _mm_loadu_ps(reinterpret_cast<const float*>(seg[k]) + 4 * b);
        Transpose4(r[0], r[1], r[2], r[3]);
        for (int j = 0; j < 4; ++j) rows[b][j]->v = r[j];
    }
}
void StoreTreads4(TreadSegment* const (&seg)[4], const Treads4& in) {
    const Lanes4* const rows[3][4] = {
        {&in.thickness[0], &in.coreHeat[0], &in.surfaceHeat[0], &in.thickness[1]},
        {&in.coreHeat[1], &in.surfaceHeat[1], &in.thickness[2], &in.coreHeat[2]},
        {&in.surfaceHeat[2], &in.innerSideHeat, &in.outerSideHeat, &in.dirt}};
    for (int b = 0; b < 3; ++b) {
        __m128 r[4];
        for (int j = 0; j < 4; ++j) r[j] = rows[b][j]->v;
        Transpose4(r[0], r[1], r[2], r[3]);
        for (int k = 0; k < 4; ++k) _mm_storeu_ps(reinterpret_cast<float*>(seg[k]) + 4 * b, r[k]);
    }
}

// The four wheels' values that the lane stages of one sub-step hand on to
// each other: each is loaded from the wheels once, or made by a stage, and
// read from here by the stages after it, so that no stage gathers again
// what an earlier one loaded or scattered. Every field is written by the
// stage named beside it before a later stage reads it.
struct Tyres4 {
    // BeginContact4
    Lanes4 r, rim, halfWidth, treadWidth, compressionLimit, K, rolled, pressure, lastTurn;
    Lanes4 profileRadius, patchFactor;
    Lanes4 unsprungMass, dirtFactor;
    Vectors4 callerPart; ///< held back from the contacts and the calls (HandOn)
    Mask4 loose, worn;
    // WheelFrame4
    Vectors4 hub, steeringAxis, centre, axle;
    Lanes4 longDef, latDef;
    // FindContact4
    Vectors4 n, R, L, contact;
    Treads4 tread; ///< GripStages4 and DirtAndWear4 work on it, StoreTreads4 writes it back
    Lanes4 d, cam, load, contactWidth, damping;
    // GripStages4
    Lanes4 treadMass, heating, wear, gripLimit, gripPerLoad, slipScale;
    Lanes4 share[3];
    Lanes4 sideSign;
    Lanes4 wheelLoad; ///< as the stage leaves it in the wheels
    Lanes4 torqueSum; ///< held back from the wheels (HandOn)
    // PatchMovement4
    Lanes4 mR, mL, speed;
    // TreadSlip4
    Lanes4 force, slipSpeed;
    Lanes4 longDeformation, latDeformation; ///< as the stage leaves them in the wheels
};

// BeginContact of four wheels in the full mode. The wheels get their
// pressure and surface, the lanes their tread segment and ground; the
// sizes the contacts would hold stay in the lanes, and HandOn gives them to
// the one-wheel stages. The wheel's load, contact width and display slip,
// which BeginContact clears, are written by the lane stages (or cleared by
// HandOn for the one-wheel stages).
void BeginContact4(Wheels4& g, const TyreCall (&calls)[4], bool driverless, float gravity,
                   Tyres4& q) {
    using W = CarWheel;
    using T = const WheelTyre;
    const Mask4 deflated = q.worn = EachIf(g.w, [](W& w) { return w.deflated != 0; });
    Lanes4 cold, gasMass;
    EachPair(
        g.w, [](W& w) -> float& { return w.coldPressure; }, cold, gasMass);
    const Lanes4 gasHeat = Each(g.w, [](W& w) { return w.gasHeat; });
    const Lanes4 spin = Each(g.w, [](W& w) { return w.spinAngle; });
    Lanes4 shape[4]; // the tread width, profile radius, stiffness factor and patch factor
    EachFour(
        g.t, [](T& t) -> const float& { return t.treadWidth; }, shape);
    q.treadWidth = shape[0];
    q.profileRadius = shape[1];
    const Lanes4 stiffness = shape[2];
    q.patchFactor = shape[3];
    EachPair(
        g.t, [](T& t) -> const float& { return t.radius; }, q.r, q.rim);
    const Lanes4 rim = q.rim;
    q.lastTurn = Each(g.w, [](W& w) { return w.lastTurn; });
    q.unsprungMass = Each(g.w, [](W& w) { return w.unsprungMass; });
    const TyreCall* const callers[4] = {&calls[0], &calls[1], &calls[2], &calls[3]};
    Vectors4 callerPart =
        EachVector(callers, [](const TyreCall& k) -> const Vec3& { return k.wheelForce; });

    // UpdatePressure
    const Lanes4 warm = WarmPressure(cold, gasHeat, gasMass);
    q.pressure = Select(deflated, cold * 0.1f, Select(gasMass > 0.0f, warm, cold));
    q.halfWidth = q.treadWidth * 0.5f;
    q.compressionLimit = CompressionLimit(q.r, rim);
    q.K = Max(1.0f, stiffness * q.pressure * 0.9f);
    q.rolled = q.r * q.lastTurn;
    callerPart.z = callerPart.z + gravity * q.unsprungMass;
    q.callerPart = callerPart;
    const Lanes4 turns = SegmentTurns(spin);
    __m128i segment = _mm_and_si128(_mm_cvttps_epi32(turns.v), _mm_set1_epi32(15));
    segment = _mm_and_si128(segment, _mm_castps_si128((Abs(turns) < 1024.0f).v));
    alignas(16) int segments[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(segments), segment);

    PutEach(g.w, q.pressure, [](W& w, float v) { w.pressure = v; });
    bool loose[4];
    for (int k = 0; k < 4; ++k) {
        CarWheel& w = *g.w[k];
        const int surface = w.surfaceType = KnownSurface(w.surfaceType);
        const int segment = g.segment[k] = driverless ? 0 : segments[k];
        loose[k] = g.loose[k] = SurfaceTable[surface].loose != 0;
        g.seg[k] = &w.tread[segment];
    }
    q.loose = MakeMask4(loose[0], loose[1], loose[2], loose[3]);
    const Lanes4 dirt = Each(g.seg, [](TreadSegment& s) { return s.dirt; });
    q.dirtFactor = Select(q.loose, 1.0f, 1.0f - dirt);
}

// WheelFrame of four wheels.
void WheelFrame4(const Wheels4& g, const Matrix3& orientation, const Vec3* const (&hubs)[4],
                 Tyres4& q) {
    using W = CarWheel;
    // Into the lanes from registers: four stores read back as one vector
    // would wait for the stores.
    float c0, c1, c2, c3, s0, s1, s2, s3;
    WheelSteerCosSin(*g.w[0], c0, s0);
    WheelSteerCosSin(*g.w[1], c1, s1);
    WheelSteerCosSin(*g.w[2], c2, s2);
    WheelSteerCosSin(*g.w[3], c3, s3);
    const Lanes4 cs(_mm_setr_ps(c0, c1, c2, c3)), sn(_mm_setr_ps(s0, s1, s2, s3));
    const Vectors4 axis = EachVector(g.w, [](W& w) -> const Vec3& { return w.steeringAxis; });
    const Vectors4 offset = EachVector(g.w, [](W& w) -> const Vec3& { return w.centreOffset; });
    const Vectors4 p = EachVector(g.w, [](W& w) -> const Vec3& { return w.planeDirection; });
    const Vectors4 hub = q.hub = LoadVectors4(*hubs[0], *hubs[1], *hubs[2], *hubs[3]);
    q.steeringAxis = axis;
    EachPair(
        g.w, [](W& w) -> float& { return w.longitudinalDeformation; }, q.longDef, q.latDef);

    q.centre = hub + SteeredToWorld4(orientation, axis, cs, sn, offset);
    // AxleDirection
    Lanes4 lean = -q.latDef / (2.0f * q.r);
    lean = Select(lean < -1.0f, -1.0f, Select(lean > 1.0f, 1.0f, lean));
    Lanes4 upright = Sqrt(1.0f - lean * lean);
    Vectors4 leaned = {p.x * upright + p.z * lean, p.y, p.z * upright - p.x * lean};
    q.axle = SteeredToWorld4(orientation, axis, cs, sn, leaned);
}

// Makes the contacts of the one-wheel stages and gives them, and the wheels,
// the lane stages' values those stages read: the tread segment and ground of
// BeginContact4, the frame of WheelFrame4 and, once FindContact4 has run,
// the plane's, with what FindContact4 (and GripStages4, once grouped) hold
// back from the wheels because FinishContact4 writes it again or a later
// lane stage leaves it there.
void HandOn(const Wheels4& g, const Tyres4& q, Contact* const (&c)[4], TyreCall (&calls)[4],
            bool found, bool grouped) {
    using C = Contact;
    using W = CarWheel;
    for (int k = 0; k < 4; ++k) {
        new (c[k]) Contact(*g.w[k], *g.t[k], *g.body, true, g.driverless, g.h, g.invH, g.gravity,
                           g.frame->orientation, g.frame->columns);
        c[k]->segment = g.segment[k];
        c[k]->loose = g.loose[k];
    }
    PutEach(c, q.r, [](C& c, float v) { c.r = v; });
    PutEach(c, q.halfWidth, [](C& c, float v) { c.halfWidth = v; });
    PutEach(c, q.compressionLimit, [](C& c, float v) { c.compressionLimit = v; });
    PutEach(c, q.K, [](C& c, float v) { c.K = v; });
    PutEach(c, q.rolled, [](C& c, float v) { c.rolled = v; });
    PutEach(c, q.dirtFactor, [](C& c, float v) { c.dirtFactor = v; });
    PutEachVector(c, q.callerPart, [](C& c) -> Vec3& { return c.callerPart; });
    TyreCall* const callers[4] = {&calls[0], &calls[1], &calls[2], &calls[3]};
    PutEachVector(callers, q.callerPart, [](TyreCall& k) -> Vec3& { return k.wheelForce; });
    PutEachLanes(c, q.centre, [](C& c) -> Lanes3& { return c.centre; });
    PutEachLanes(c, q.axle, [](C& c) -> Lanes3& { return c.axle; });
    if (!grouped)
        for (W* w : g.w) w->displaySlip = 0;
    if (!found) {
        for (W* w : g.w) w->load = w->contactWidth = 0;
        return;
    }
    PutEachLanes(c, q.n, [](C& c) -> Lanes3& { return c.n; });
    PutEachLanes(c, q.R, [](C& c) -> Lanes3& { return c.R; });
    PutEachLanes(c, q.L, [](C& c) -> Lanes3& { return c.L; });
    PutEach(c, q.d, [](C& c, float v) { c.d = v; });
    PutEachVector(c, q.contact, [](C& c) -> Vec3& { return c.w.contact; });
    if (!grouped) {
        PutEach(g.w, q.load, [](W& w, float v) { w.load = v; });
        return;
    }
    PutEach(g.w, q.torqueSum, [](W& w, float v) { w.torqueSum = v; });
}

// FindContact of four wheels that look for their plane, in the full mode.
// It writes each wheel's contact width when a wheel is off the ground; with
// all four on it GripStages4 writes the widths beside the loads. The contact
// point and the load stay in the lanes: FinishContact4 and GripStages4 write
// them, and HandOn gives them to the one-wheel stages. The tread segments on
// the ground come into the lanes whole.
void FindContact4(const Wheels4& g, Tyres4& q) {
    using W = CarWheel;
    using T = const WheelTyre;
    const Vectors4 n =
        EachVector(g.w, [](W& w) -> const Vec3& { return w.tyreContact.plane.currentNormal; });
    const Vectors4 point =
        EachVector(g.w, [](W& w) -> const Vec3& { return w.tyreContact.plane.currentPoint; });
    const Lanes4 damping = q.damping = Each(g.t, [](T& t) { return t.contactDamping; });
    LoadTreads4(g.seg, q.tread);
    const Lanes4 depth = Each(g.w, [](W& w) { return w.depth; });
    const Mask4 resting = depth == 0.0f;
    const float invH = g.invH;
    const Vectors4& axle = q.axle;

    Vectors4 R = Cross(axle, n); // at unit length, as Normalised gives it
    Lanes4 length = Sqrt(Dot(R, R));
    R = Select(length > 0.0f, R * (1.0f / length), R);
    const Vectors4 L = Cross(R, n);
    Lanes4 cam = Dot(axle, n);
    Lanes4 lean = Sqrt(Max(0.0f, 1.0f - cam * cam)) - 1.0f;
    Vectors4 offset = (L * -cam + n * lean) * q.profileRadius;
    Lanes4 across = Abs(Dot(offset, L));
    const Mask4 wide = across > q.halfWidth;
    if (Bits(wide)) offset = Select(wide, offset * (q.halfWidth / across), offset);
    Lanes4 tilt = Abs(cam);
    offset = Select(tilt > 0.866f, offset * ((1.0f - tilt) * 7.4626865f), offset);
    Vectors4 contact = q.centre + offset;
    const Lanes4* rib = q.tread.thickness;
    Lanes4 thickness = rib[0] + rib[1] + rib[2];
    Lanes4 d = Dot(point - contact, n) + thickness / 3.0f - q.r * 0.03f;
    Mask4 touches = d > 0.0f;
    Mask4 damped = touches && !resting;
    contact = Select(touches, contact + n * d, contact);
    q.n = n;
    q.R = R;
    q.L = L;
    q.contact = contact;
    q.d = d;
    q.cam = cam;
    q.load = Select(damped, (d - depth) * damping * invH, 0.0f);
    q.contactWidth = Select(touches, q.treadWidth, 0.0f);

    PutEachPair(g.w, Select(touches, d, depth), cam, [](W& w) -> float& { return w.depth; });
    if (Bits(q.contactWidth == 0.0f))
        PutEach(g.w, q.contactWidth, [](W& w, float v) { w.contactWidth = v; });
}

// A grip curve's value picked by the ground under each wheel.
Lanes4 ByGround(Mask4 loose, float looseValue, float tarmacValue) {
    return Select(loose, Lanes4(looseValue), Lanes4(tarmacValue));
}

// TreadGrip, PatchLoad and SlipScale of four wheels on the ground in the
// full mode. The torque sum stays in the lanes for FinishContact4 (or
// HandOn), the grip limit and the grip per load for TreadSlip4 to write,
// the tread's heat for StoreTreads4.
void GripStages4(const Wheels4& g, Tyres4& q) {
    using W = CarWheel;
    using T = const WheelTyre;
    const TyreCompound* const compounds[4] = {&CompoundOf(*g.t[0]), &CompoundOf(*g.t[1]),
                                              &CompoundOf(*g.t[2]), &CompoundOf(*g.t[3])};
    Lanes4 compound[4]; // the stiffness factor, optimum temperature, heating and wear factors
    EachFour(
        compounds, [](const TyreCompound& c) -> const float& { return c.stiffnessFactor; },
        compound);
    const Lanes4 optimum = compound[1] + 273.15f;
    q.heating = compound[2];
    q.wear = compound[3];
    q.treadMass = Each(g.t, [](T& t) { return t.treadMassFactor; });
    const Lanes4 patchFactor = q.patchFactor;
    const Lanes4 friction = Each(g.w, [](W& w) { return w.tyreContact.plane.currentFriction; });
    q.sideSign = Each(g.w, [](W& w) { return w.sideSign; });
    const Lanes4 sign = Select(q.sideSign < 0.0f, -1.0f, 1.0f);
    const Lanes4 torqueSum = Each(g.w, [](W& w) { return w.torqueSum; });
    const Lanes4 lastTurn = q.lastTurn, pressure = q.pressure, unsprungMass = q.unsprungMass;
    const Mask4 heats = PhysicsCatchUp ? MakeMask4(false, false, false, false) : !q.worn;
    const Lanes4 rolled = Abs(q.rolled);
    const Lanes4 dirtFactor = q.dirtFactor, limit = q.compressionLimit;
    const Lanes4 startSlope = ByGround(q.loose, TyreGripCurves[GripLooseLong].startSlopeProduct,
                                       TyreGripCurves[GripTarmacLong].startSlopeProduct);
    Lanes4* core = q.tread.coreHeat;
    const Lanes4* thickness = q.tread.thickness;
    Lanes4 innerHeat = q.tread.innerSideHeat, outerHeat = q.tread.outerSideHeat;
    const Lanes4 d = q.d, r = q.r, K = q.K, halfWidth = q.halfWidth, treadWidth = q.treadWidth;
    const Lanes4 heating = q.heating;

    // TreadGrip
    Lanes4 inward = q.cam * sign;
    Lanes4 edge = (d - treadWidth * 0.02f) * 1.6f;
    Lanes4* share = q.share;
    share[0] = Max(0.0f, halfWidth * inward + edge);
    share[1] = d;
    share[2] = Max(0.0f, edge - halfWidth * inward);
    Lanes4 scrub = 0.4f * (Abs(q.longDef) + Abs(q.latDef));
    Lanes4 added = 0.0f, weighted = 0.0f, total = 0.0f;
    for (int i = 0; i < 3; ++i) {
        Lanes4 qi = (share[i] + scrub) * thickness[i] * heating * treadWidth * rolled * 260.0f;
        core[i] = Select(heats, core[i] + qi, core[i]);
        added = Select(heats, added + qi, added);
        weighted =
            weighted + RibWeight(core[i], thickness[i], q.treadMass, optimum) * share[i] * friction;
        total = total + share[i];
    }
    Lanes4 mean = total / 3.0f, spread = 0.0f;
    for (int i = 0; i < 3; ++i) spread = spread + (share[i] - mean) * (share[i] - mean);
    Lanes4 treadFactor =
        weighted / total * (1.0f - 0.25f * Sqrt(spread / 6.0f) / mean) * dirtFactor;
    Lanes4 sideK = r * 0.015f * rolled * heating * 280.0f;
    Lanes4 inner = (scrub + share[0]) * sideK, outer = (scrub + share[2]) * sideK;
    innerHeat = Select(heats, innerHeat + inner, innerHeat);
    outerHeat = Select(heats, outerHeat + outer, outerHeat);
    added = Select(heats, added + (inner + outer), added);
    Lanes4 torque = Select(rolled > 1e-06f, torqueSum - added / lastTurn, torqueSum);

    // PatchLoad
    Lanes4 patch = patchFactor * d;
    Lanes4 effective = pressure / (1.0f + 0.001f * q.profileRadius * r / (d * d));
    Lanes4 patchGrip = effective * patch;
    Mask4 inside = d <= limit;
    Lanes4 loaded = q.load + patchGrip;
    loaded = Select(inside, loaded, loaded + (d - limit) * unsprungMass * 50000.0f);
    q.gripPerLoad = Select(inside, patch / q.contactWidth, 0.0f);
    Lanes4 gripFactor = Select(inside, treadFactor * PatchGrip(effective), 0.25f);

    // SlipScale
    q.gripLimit = patchGrip * gripFactor;
    Lanes4 s =
        Sqrt(Max(0.0f, q.gripLimit) / (LongStiffness * r * K)) * startSlope * SlipScaleFactor;
    q.slipScale = Max(0.001f, s);
    Lanes4 lateral = Select(q.loose, LooseLateralScale * q.slipScale, q.slipScale);

    PutEachPair(g.w, share[0], share[1], [](W& w) -> float& { return w.ribLoadShares[0]; });
    PutEach(g.w, share[2], [](W& w, float v) { w.ribLoadShares[2] = v; });
    q.tread.innerSideHeat = innerHeat;
    q.tread.outerSideHeat = outerHeat;
    q.torqueSum = torque;
    q.wheelLoad = loaded;
    PutEachPair(g.w, loaded, q.contactWidth, [](W& w) -> float& { return w.load; });
    PutEach(g.w, gripFactor, [](W& w, float v) { w.gripFactor = v; });
    PutEachPair(g.w, q.slipScale, lateral, [](W& w) -> float& { return w.longitudinalSlipScale; });
}

// PatchMovement of four wheels: the mask of those whose tread holds as a
// spring (StaticTread), below the low-speed threshold or on their rim.
Mask4 PatchMovement4(const Wheels4& g, Tyres4& q) {
    using W = CarWheel;
    const Vectors4 previous =
        EachVector(g.w, [](W& w) -> const Vec3& { return w.previousContact; });
    PutEachVector(g.w, q.centre, [](W& w) -> Vec3& { return w.previousContact; });
    Vectors4 m = q.centre - previous;
    q.mR = Dot(m, q.R);
    q.mL = Dot(m, q.L);
    q.speed = Abs(q.mR);
    return q.speed * g.invH / q.r < TwoPi || q.gripPerLoad == 0.0f;
}

// What a slip stage leaves in the wheels and hands on to the later stages.
struct Slip4 {
    Lanes4 force, slipSpeed, longDeformation, latDeformation;
    Lanes4 frictionRatio, displaySlip, combinedSlip, gripLimit;
};

// ReadGripCurveSteps of each wheel's curve at its lane of p. The samples
// between which a lane reads are loaded one by one; a lane outside the table
// reads within it and takes the start line or the last sample instead.
Lanes4 ReadGripCurveSteps4(const GripCurve* const (&curves)[4], Lanes4 p) {
    constexpr int Last = GripCurve::Samples - 1;
    const __m128i whole = _mm_cvttps_epi32(p.v);
    alignas(16) int index[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(index), whole);
    float below[4], above[4];
    for (int k = 0; k < 4; ++k) {
        const int i = index[k] < 1 ? 1 : index[k] > Last ? Last : index[k];
        below[k] = curves[k]->samples[i - 1];
        above[k] = curves[k]->samples[i];
    }
    const Lanes4 low = MakeLanes4(below[0], below[1], below[2], below[3]);
    const Lanes4 high = MakeLanes4(above[0], above[1], above[2], above[3]);
    const Lanes4 between = low + (high - low) * (p - Lanes4(_mm_cvtepi32_ps(whole)));
    const Lanes4 first = MakeLanes4(curves[0]->samples[0], curves[1]->samples[0],
                                    curves[2]->samples[0], curves[3]->samples[0]);
    const Lanes4 end = MakeLanes4(curves[0]->samples[Last], curves[1]->samples[Last],
                                  curves[2]->samples[Last], curves[3]->samples[Last]);
    return Select(!(p > 1.0f), p * first, Select(p >= float(GripCurve::Samples), end, between));
}

// RollingTread of four wheels in the full mode.
Slip4 RollingTread4(const Wheels4& g, const Tyres4& q) {
    const Lanes4 rim = q.rim;
    const GripCurve &looseLong = TyreGripCurves[GripLooseLong],
                    &tarmacLong = TyreGripCurves[GripTarmacLong];
    const Lanes4 knee = ByGround(q.loose, looseLong.knee, tarmacLong.knee);
    const Lanes4 first = ByGround(q.loose, looseLong.samples[0], tarmacLong.samples[0]);
    const Lanes4 step = ByGround(q.loose, looseLong.step, tarmacLong.step);
    const Lanes4 s = q.slipScale, speed = q.speed, rolled = q.rolled, mR = q.mR, mL = q.mL;
    const Lanes4 K = q.K, longDef = q.longDef, latDef = q.latDef;

    Lanes4 sigma = (rolled - mR) * LongStiffness / speed;
    Lanes4 lambda = 0.1f * q.cam - mL / speed;
    Lanes4 kappa = Sqrt(sigma * sigma + lambda * lambda);
    Mask4 slide = !q.loose && kappa > s;
    if (Bits(slide)) {
        // Deep in the slide the plain slip ratio takes over.
        Lanes4 plain = (rolled - mR) / speed;
        Lanes4 t = Min(1.0f, (kappa - s) / (3.0f * s));
        sigma = Select(slide, sigma + (plain - sigma) * (3.0f - 2.0f * t) * t * t, sigma);
        kappa = Select(slide, Sqrt(sigma * sigma + lambda * lambda), kappa);
    }
    Lanes4 x = knee * kappa / s;
    const GripCurve &looseLat = TyreGripCurves[GripLooseLat],
                    &tarmacLat = TyreGripCurves[GripTarmacLat];
    const GripCurve* alongs[4];
    const GripCurve* acrosses[4];
    for (int k = 0; k < 4; ++k) {
        alongs[k] = &LongCurve(g.loose[k]);
        acrosses[k] = &LatCurve(g.loose[k]);
    }
    const Lanes4 muLong = ReadGripCurveSteps4(alongs, x / step);
    const Lanes4 muLat =
        ReadGripCurveSteps4(acrosses, x / ByGround(q.loose, looseLat.step, tarmacLat.step));
    Mask4 still = kappa < 0.0001f;
    Lanes4 share = lambda / kappa;
    Lanes4 mu = muLong + (muLat - muLong) * share * share;
    Lanes4 force = Min(mu * q.gripLimit, (q.r - rim) * K * SpringCap);
    Lanes4 slipSpeed = speed * kappa;
    Lanes4 linear = x * first / step;
    slipSpeed = Select(x > 0.001f, slipSpeed * ((linear - mu) / linear), slipSpeed);
    Lanes4 targetL = force / kappa * sigma / K / LongStiffness;
    Lanes4 targetQ = force / kappa * lambda / K;
    const float follow = 0.05f;
    Slip4 out;
    out.slipSpeed = Select(still, 0.0f, slipSpeed);
    out.force = Select(still, 0.0f, force);
    out.combinedSlip = kappa;
    out.displaySlip = Min(2.0f * s, kappa);
    out.frictionRatio = Select(still, muLong, mu);
    out.longDeformation =
        Select(still, longDef - longDef * follow, longDef + (targetL - longDef) * follow);
    out.latDeformation =
        Select(still, latDef - latDef * follow, latDef + (targetQ - latDef) * follow);
    out.gripLimit = q.gripLimit;
    return out;
}

// StaticTread of four wheels in the full mode. The combined slip stays as
// the wheel has it; the display slip is 0, as the one-wheel stage finds it
// after BeginContact, unless the tread gives.
Slip4 StaticTread4(const Wheels4& g, const Tyres4& q) {
    using W = CarWheel;
    const Lanes4 rim = q.rim;
    const Vectors4 deformation = EachVector(g.w, [](W& w) -> const Vec3& { return w.deformation; });
    const Lanes4 K = q.K, r = q.r, signedRolled = q.rolled, rolled = Abs(q.rolled);
    Lanes4 l = Dot(deformation, q.R), t = Dot(deformation, q.L);
    l = l + ((signedRolled - l * rolled / r) - q.mR);
    t = t + (-t * rolled / r - q.mL);
    const Lanes4 fR = LongStiffness * K * l, fL = K * t;
    const Lanes4 size = Sqrt(fR * fR + fL * fL);
    const Lanes4 ratio = Select(q.loose, 1.0f, StaticRatioTarmac);
    const Lanes4 cap = Min(ratio * q.gripLimit, (r - rim) * K * SpringCap);
    const Mask4 gives = size > cap;
    const Lanes4 scale = cap / size;
    Slip4 out;
    out.force = Select(gives, cap, size);
    out.slipSpeed = Select(gives, (1.0f - scale) * size / K, 0.0f);
    out.longDeformation = Select(gives, l * scale, l);
    out.latDeformation = Select(gives, t * scale, t);
    out.frictionRatio = ratio;
    out.displaySlip = Select(gives, 2.0f * q.slipScale, 0.0f);
    out.combinedSlip = Each(g.w, [](W& w) { return w.combinedSlip; });
    out.gripLimit = cap;
    return out;
}

// TreadSlip's slip stage of four wheels in the full mode: held, the wheels
// whose tread holds as a spring. It writes the grip per load of
// GripStages4 too, beside the friction ratio.
void TreadSlip4(const Wheels4& g, Tyres4& q, Mask4 held) {
    using W = CarWheel;
    const int heldBits = Bits(held);
    Slip4 out = heldBits == 15 ? StaticTread4(g, q) : RollingTread4(g, q);
    if (heldBits && heldBits != 15) {
        const Slip4 a = StaticTread4(g, q);
        out = {Select(held, a.force, out.force),
               Select(held, a.slipSpeed, out.slipSpeed),
               Select(held, a.longDeformation, out.longDeformation),
               Select(held, a.latDeformation, out.latDeformation),
               Select(held, a.frictionRatio, out.frictionRatio),
               Select(held, a.displaySlip, out.displaySlip),
               Select(held, a.combinedSlip, out.combinedSlip),
               Select(held, a.gripLimit, out.gripLimit)};
    }
    q.force = out.force;
    q.slipSpeed = out.slipSpeed;
    q.longDeformation = out.longDeformation;
    q.latDeformation = out.latDeformation;
    q.gripLimit = out.gripLimit;
    PutEachPair(g.w, out.combinedSlip, out.displaySlip,
                [](W& w) -> float& { return w.combinedSlip; });
    PutEachPair(g.w, q.gripPerLoad, out.frictionRatio,
                [](W& w) -> float& { return w.gripPerLoad; });
    PutEachPair(g.w, out.longDeformation, out.latDeformation,
                [](W& w) -> float& { return w.longitudinalDeformation; });
    PutEach(g.w, out.gripLimit, [](W& w, float v) { w.gripLimit = v; });
}

// DirtAndWear of four wheels in the full mode. The tread's dirt, surface
// heat and thickness stay in the lanes for StoreTreads4.
void DirtAndWear4(const Wheels4& g, Tyres4& q) {
    using W = CarWheel;
    const Lanes4 rolled = Abs(q.rolled);
    const Mask4 loose = q.loose, worn = q.worn;
    const bool driverless = g.driverless;
    const Lanes4 treadMass = q.treadMass, gripLimit = q.gripLimit;
    const Lanes4 wear = q.wear;
    const Lanes4 dirtLevel =
        Each(g.w, [](W& w) { return float(SurfaceTable[w.surfaceType].dirtLevel); });
    const Lanes4* share = q.share;
    Lanes4* surfaceHeat = q.tread.surfaceHeat;
    Lanes4* thickness = q.tread.thickness;
    Lanes4 dirt = q.tread.dirt;

    // Loose ground dirties the tread.
    Lanes4 dirtied = dirt;
    if (Bits(loose))
        dirtied =
            Select(dirt < dirtLevel / 100.0f,
                   Min(0.16f, dirt + 4e-06f / treadMass * gripLimit * dirtLevel * rolled), dirt);
    // Tarmac cleans it, and sliding heats and wears it.
    Lanes4 cleaned = dirt - 6e-08f / treadMass * gripLimit * dirt * rolled;
    cleaned = Select(cleaned < 0.01f, 0.0f, cleaned);
    Mask4 wears = !loose && !worn;
    Lanes4 total = share[0] + share[1] + share[2];
    Lanes4 minimum = q.r * 0.009f;
    Lanes4 work = q.force * q.slipSpeed / total;
    Lanes4 dirtLoss = 1e-06f / treadMass;
    Lanes4 rubbed = cleaned;
    int deflating = 0;
    for (int i = 0; i < 3; ++i) {
        Lanes4 e = share[i] * work;
        surfaceHeat[i] = Select(wears, surfaceHeat[i] + e * q.heating * 0.00032f, surfaceHeat[i]);
        rubbed = rubbed - dirtLoss * rubbed * e;
        rubbed = Select(rubbed < 0.01f, 0.0f, rubbed);
        if (driverless) continue;
        Lanes4 thinner = thickness[i] - e * wear;
        Mask4 through = thinner <= minimum;
        thinner = Select(through, minimum, thinner);
        thickness[i] = Select(wears, thinner, thickness[i]);
        deflating |= Bits(wears && through);
    }
    dirt = Select(loose, dirtied, Select(worn, cleaned, rubbed));

    q.tread.dirt = dirt;
    for (int k = 0; k < 4; ++k)
        if (deflating & (1 << k)) g.w[k]->deflated = 1;
}

// Wheel k's vector.
Vec3 Lane(const Vectors4& v, int k) {
    float x[4], y[4], z[4];
    Store(v.x, x);
    Store(v.y, y);
    Store(v.z, z);
    return {x[k], y[k], z[k]};
}

// FinishContact of four wheels on the ground in the full mode, when none of them
// touches a wall and none bends its suspension: false, with nothing
// written, when one does (the one-wheel stages then take over). The other
// bodies that the wheels push get their reactions in call order.
bool FinishContact4(const Wheels4& g, const Tyres4& q, TyreCall (&calls)[4], float& steerTorque) {
    using W = CarWheel;
    using T = const WheelTyre;
    const float h = g.h;
    const Matrix3& orientation = g.frame->orientation;
    const Lanes4 sideSign = q.sideSign;
    const Lanes4 sideOffset = Each(g.t, [](T& t) { return t.sideOffset; });

    // SideContact: off the walls.
    const Vectors4 side = q.hub + q.axle * (-sideSign * (q.halfWidth + sideOffset));
    if (g.w[0]->contactFlags[3] | g.w[1]->contactFlags[3] | g.w[2]->contactFlags[3] |
        g.w[3]->contactFlags[3]) {
        for (int k = 0; k < 4; ++k) {
            const ContactPlane& plane = g.w[k]->sideContact.plane;
            if (g.w[k]->contactFlags[3] &&
                Dot(plane.currentPoint - Lane(side, k), plane.currentNormal) > 0)
                return false;
        }
    }

    // Suspension, where there is one.
    const Mask4 sprung = EachIf(g.w, [](W& w) { return w.suspensionType != 0; });
    const Vectors4 axis = EachVector(g.w, [](W& w) -> const Vec3& { return w.suspensionAxis; });
    Lanes4 rates[4], travelled[4]; // the mount height, the spring and the damper rates; the travel
    EachFour(
        g.w, [](W& w) -> float& { return w.mountHeight; }, rates);
    EachFour(
        g.w, [](W& w) -> float& { return w.compression; }, travelled);
    const Lanes4 spring = rates[1], bump = rates[2], rebound = rates[3];
    const Lanes4 compression = travelled[0], speed = travelled[1], preload = travelled[2],
                 antiRoll = travelled[3];
    const Lanes4 travel = Each(g.w, [](W& w) { return w.travelLimit; });
    const Lanes4 limit1 = Each(g.w, [](W& w) { return w.damageLimit1; });
    const Lanes4 limit2 = Each(g.w, [](W& w) { return w.damageLimit2; });
    const Mask4 bendable = EachOtherThan(g.w, 3, [](W& w) { return int(w.suspensionState); });
    const Vectors4 previous = EachVector(g.w, [](W& w) -> const Vec3& { return w.deformation; });
    const Lanes4 K = q.K, longDef = q.longDeformation, latDef = q.latDeformation;

    // RoadForce
    const Vectors4 &R = q.R, &L = q.L;
    const Vectors4 D = R * longDef + L * latDef;
    Vectors4 force = R * (LongStiffness * K * longDef) + L * (K * latDef);
    force = force + (D - previous) * (q.damping * g.invH);
    const Vectors4 roadForce = q.n * q.wheelLoad + force;
    const Lanes4 torque = q.torqueSum - Dot(force, R) * q.r;

    const Vectors4 u = MulMat4(orientation, axis);
    const Lanes4 damper = Select(speed > 0.0f, bump, rebound);
    Lanes4 f = Dot(u, roadForce) - (damper * speed + spring * compression - preload - antiRoll);
    f = Select((f <= 0.0f && compression <= 0.0f) || (f > 0.0f && compression >= travel), 0.0f, f);
    const Vectors4 held = Select(sprung, roadForce - u * f, roadForce);
    Lanes4 moved = speed + f / q.unsprungMass * h;
    moved = Select(moved < -16.0f, -16.0f, Select(moved > 16.0f, 16.0f, moved));
    const Lanes4 newSpeed = Select(sprung && q.unsprungMass > 0.0f, moved, speed);
    // BendUnderLoad: any overload leaves it to the one-wheel stages.
    const Mask4 bends1 = bendable && limit1 > 0.0f && Dot(u, held) > limit1;
    const Mask4 bends2 =
        !(sideSign == 0.0f) && limit2 > 0.0f && Dot(q.axle * sideSign, held) > limit2;
    if (Bits(sprung && (bends1 || bends2))) return false;

    // SurfaceDrag
    const Vectors4 callerPart = q.callerPart;
    const Lanes4 drag = Each(g.w, [](W& w) { return SurfaceTable[w.surfaceType].dragFactor; });
    Vectors4 wheelForce = held + callerPart;
    const Lanes4 dragLimit = drag * q.wheelLoad;
    const Mask4 drags = !(drag == 0.0f) && dragLimit * dragLimit >= 0.0001f;
    Vectors4 newAnchor = q.centre;
    if (Bits(drags)) { // none on tarmac
        const Vectors4 anchor = EachVector(g.w, [](W& w) -> const Vec3& { return w.dragAnchor; });
        Vectors4 v = (anchor - q.centre) * K;
        const Lanes4 v2 = Dot(v, v);
        const Mask4 cut = v2 > dragLimit * dragLimit;
        v = Select(cut, v * (dragLimit / Sqrt(v2)), v);
        newAnchor = Select(drags, Select(cut, q.centre + v * (1.0f / K), anchor), q.centre);
        wheelForce = Select(drags, wheelForce + v, wheelForce);
    }

    // The steering torque of the front wheels.
    const Vectors4 contact = q.contact + D;
    const Vectors4 steering = MulMat4(orientation, q.steeringAxis);
    const Lanes4 steer = Dot(Cross(contact - q.hub, wheelForce), steering);

    // Spin
    const Lanes4 inertia = Each(g.w, [](W& w) { return w.rotationalInertia; });
    const Lanes4 brake = MakeLanes4(calls[0].brakeTorque, calls[1].brakeTorque,
                                    calls[2].brakeTorque, calls[3].brakeTorque);
    const Lanes4 angular = Each(g.w, [](W& w) { return w.angularSpeed; });
    const Lanes4 angle = Each(g.w, [](W& w) { return w.spinAngle; });
    const Lanes4 perTorque = h / inertia;
    Lanes4 turning = angular + perTorque * torque;
    const Lanes4 b = perTorque * brake;
    turning = Select(Abs(turning) > b, turning - Select(turning > 0.0f, b, -b), 0.0f);
    turning = Select(inertia > 0.0f, turning, angular);
    const Lanes4 lastTurn = h * turning;
    Lanes4 turned = angle + lastTurn;
    turned = Select(turned > 32 * Pi, turned - 64 * Pi,
                    Select(turned < -32 * Pi, turned + 64 * Pi, turned));

    // Each wheel's reaction on the body under it, in call order.
    for (int k = 0; k < 4; ++k) {
        PhysicsObject* other = g.w[k]->tyreContact.hit.object;
        if (!other || other == g.body) continue;
        ReactOn(other, *g.body, Lane(q.contact, k), Lane(roadForce, k), h);
    }
    const Vectors4 callForce = callerPart + roadForce;
    PutEachVector(g.w, wheelForce, [](W& w) -> Vec3& { return w.wheelForce; });
    PutEachVector(g.w, D, [](W& w) -> Vec3& { return w.deformation; });
    PutEachVector(g.w, R, [](W& w) -> Vec3& { return w.rollingDirection; });
    PutEachVector(g.w, contact, [](W& w) -> Vec3& { return w.contact; });
    PutEachVector(g.w, side, [](W& w) -> Vec3& { return w.sideAnchor; });
    PutEachVector(g.w, newAnchor, [](W& w) -> Vec3& { return w.dragAnchor; });
    TyreCall* const callers[4] = {&calls[0], &calls[1], &calls[2], &calls[3]};
    PutEachVector(callers, callForce, [](TyreCall& k) -> Vec3& { return k.wheelForce; });
    PutEach(g.w, torque, [](W& w, float v) { w.torqueSum = v; });
    PutEach(g.w, newSpeed, [](W& w, float v) { w.compressionSpeed = v; });
    PutEachPair(g.w, turning, lastTurn, [](W& w) -> float& { return w.angularSpeed; });
    float turns[4], steers[4];
    Store(turned, turns);
    Store(steer, steers);
    // The front wheels' torques add up in a register, in call order: beside
    // the wheels' byte flags the sum in memory would be stored and loaded
    // again for each wheel.
    float steerSum = steerTorque;
    for (int k = 0; k < 4; ++k)
        if (g.w[k]->axleIndex == 1) steerSum += steers[k];
    steerTorque = steerSum;
    for (int k = 0; k < 4; ++k) {
        CarWheel& w = *g.w[k];
        w.contactFlags[0] = 1;
        w.contactFlags[2] = 0;
        w.sideDepth = 0;
        if (!g.t[k]->hold) w.spinAngle = turns[k];
    }
    return true;
}

#endif

} // namespace

void UpdateCarTyres(TyreCall (&calls)[4], const TyreFrame& frame, float& steerTorque, float h,
                    float invH, float gravity, PhysicsObject& body, bool driverless) {
    Contacts4 slots;
    Contact* const c[4] = {&slots.c[0], &slots.c[1], &slots.c[2], &slots.c[3]};
    bool grouped = false, finished = false;
#if defined(__SSE2__)
    Wheels4 g = MakeWheels4(calls, body, frame, h, invH, gravity, driverless);
    const Vec3* const hubs[4] = {&calls[0].hub, &calls[1].hub, &calls[2].hub, &calls[3].hub};
    Tyres4 q;
    BeginContact4(g, calls, driverless, gravity, q);
    WheelFrame4(g, frame.orientation, hubs, q);
    const bool found = g.w[0]->contactFlags[1] && g.w[1]->contactFlags[1] &&
                       g.w[2]->contactFlags[1] && g.w[3]->contactFlags[1];
    // The one-wheel stages read the contacts: HandOn makes them, with what
    // the lanes hold, before the first of those stages.
    if (found) {
        FindContact4(g, q);
        grouped = Bits(q.contactWidth == 0.0f) == 0;
    } else {
        HandOn(g, q, c, calls, false, false);
        for (Contact* k : c)
            if (k->w.contactFlags[1]) FindContact(*k);
    }
    if (grouped) {
        GripStages4(g, q);
        TreadSlip4(g, q, PatchMovement4(g, q));
        if (!PhysicsCatchUp) DirtAndWear4(g, q);
        StoreTreads4(g.seg, q.tread);
        finished = FinishContact4(g, q, calls, steerTorque);
    }
    if (found && !finished) HandOn(g, q, c, calls, true, grouped);
#else
    for (int k = 0; k < 4; ++k)
        new (c[k]) Contact(*calls[k].wheel, *calls[k].tyre, body, true, driverless, h, invH,
                           gravity, frame.orientation, frame.columns);
    for (int k = 0; k < 4; ++k) BeginContact(*c[k], calls[k].hub, calls[k].wheelForce);
    for (int k = 0; k < 4; ++k) {
        WheelFrame(*c[k], calls[k].hub);
        if (c[k]->w.contactFlags[1]) FindContact(*c[k]);
    }
#endif
    if (!grouped)
        for (Contact* k : c)
            if (k->w.contactWidth != 0) TreadStages(*k);
    if (!finished)
        for (int k = 0; k < 4; ++k)
            FinishContact(*c[k], calls[k].hub, calls[k].brakeTorque, &steerTorque,
                          calls[k].wheelForce);
}
