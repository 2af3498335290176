// The car's contact operations in the world step: besides the body's own
// contact points, every wheel's contact probe (down from its hub) and side
// probe (out along its axle) meet the track's shapes, other bodies and the
// ground plane; the preparation before the collision pass and the
// integration after the sub-steps.
#include "vehicle/car_damage.h"
#include "vehicle/car_step.h"

#include "vehicle/collision.h"
#include "vehicle/physics_track.h"
#include "vehicle/tyre_tables.h"
#include "vehicle/vec_lanes.h"
#include "world/track_materials.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace {

constexpr float FuelDensity = 0.74f; ///< kg per litre
constexpr float ProbeReach = 0.1f;   ///< m below the unloaded tyre
constexpr float WakeSeconds = 0.24f; ///< wake length per m/s of air speed
constexpr float WakeStrength = 0.3f; ///< share of the car's speed its wake carries

Vec3 Relative(const FixedVector& p, const FixedVector& origin) {
    return {FixedToFloat(WrapSub(p.x, origin.x)), FixedToFloat(WrapSub(p.y, origin.y)),
            FixedToFloat(WrapSub(p.z, origin.z))};
}

// The hit of one probe turned into its contact plane for the sub-steps;
// false when the probe found nothing.
bool ProbePlane(const Car& car, const ContactHit& hit, ContactPlane& plane, bool known,
                float friction) {
    if (hit.fraction < 1) return false;
    if (known) {
        plane.previousPoint = plane.newPoint;
        plane.previousNormal = plane.newNormal;
        plane.previousFriction = plane.newFriction;
    }
    plane.newPoint = Relative(hit.point, car.position);
    plane.newNormal = hit.normal;
    plane.newFriction = friction;
    if (!known) {
        plane.previousPoint = plane.newPoint;
        plane.previousNormal = plane.newNormal;
        plane.previousFriction = friction;
    }
    return true;
}

void InterpolatePlane(ContactPlane& p, float t, float u) {
#if defined(__SSE2__)
    // The point and the normal in lanes, with the products and the sum of
    // the Vec3 forms. Each previous vector and the new one after it lie
    // inside the record, so four floats load from either; the current one
    // takes its three.
    static_assert(offsetof(ContactPlane, newPoint) == 3 * sizeof(float));
    static_assert(offsetof(ContactPlane, newNormal) == 15 * sizeof(float));
    static_assert(sizeof(ContactPlane) == 21 * sizeof(float));
    const __m128 tt = _mm_set1_ps(t), uu = _mm_set1_ps(u);
    __m128 point = _mm_add_ps(_mm_mul_ps(_mm_loadu_ps(&p.previousPoint.x), tt),
                              _mm_mul_ps(_mm_loadu_ps(&p.newPoint.x), uu));
    __m128 normal = _mm_add_ps(_mm_mul_ps(_mm_loadu_ps(&p.previousNormal.x), tt),
                               _mm_mul_ps(_mm_loadu_ps(&p.newNormal.x), uu));
    StoreLanes(&p.currentPoint.x, Lanes3{point});
    StoreLanes(&p.currentNormal.x, Lanes3{normal});
#else
    p.currentPoint = p.previousPoint * t + p.newPoint * u;
    p.currentNormal = p.previousNormal * t + p.newNormal * u;
#endif
    p.currentFriction = t * p.previousFriction + u * p.newFriction;
}

} // namespace

void CarBodyAxes(Car& car) {
    const CarEffectiveMass& e = car.effective;
    bool applied = e.mass > 0;
    float baseMass = applied ? e.mass : car.massModel.mass;
    Vec3 baseCentre = applied ? e.centre : car.massModel.centre;
    const float* baseInertia = applied ? e.inertia : car.massModel.inertia;
    float sprungMass = applied ? e.sprungMass : car.massModel.sprungMass;
    Vec3 sprungCentre = applied ? e.sprungCentre : car.massModel.sprungCentre;

    float mf = std::max(0.0f, car.fuel) * FuelDensity;
    float mass = baseMass + mf;
    if (!(mass > 0)) mass = 1;
    Vec3 tank = car.sideSwap ? Vec3{-car.tankPos.x, car.tankPos.y, car.tankPos.z} : car.tankPos;
    Vec3 centre = (baseCentre * baseMass + tank * mf) * (1.0f / mass);
    float sprungTotal = sprungMass + mf;
    car.sprungMassFuel = sprungTotal;
    car.fuelSprungCentre =
        sprungTotal > 0 ? (sprungCentre * sprungMass + tank * mf) * (1.0f / sprungTotal) : centre;

    // The base inertia about the base centre, moved to the origin, the fuel
    // added there, then moved to the new centre.
    float I[9];
    std::copy(baseInertia, baseInertia + 9, I);
    if (mf > 0) {
        AddParallelAxis(I, baseMass, baseCentre);
        AddParallelAxis(I, mf, tank);
        const Vec3& h = car.massModel.tankHalf;
        float k = mf / 3;
        I[0] += k * (h.y * h.y + h.z * h.z);
        I[4] += k * (h.x * h.x + h.z * h.z);
        I[8] += k * (h.x * h.x + h.y * h.y);
        AddParallelAxis(I, -mass, centre);
    }
    car.mass = mass;
    car.centreOfMass = centre;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) car.inertia.m[r][c] = I[r * 3 + c];
    InvertMatrix3(car.inertia, car.inverseInertia);
}

void CarBuildBody(Car& car) {
    const PhysicsHull& hull = car.hull;
    int points = int(hull.points.size()), faces = int(hull.faces.size());
    bool usable = points >= 4 && points <= kHullMaxPoints && faces <= kHullMaxFaces;
    if (!usable) points = faces = 0; // no hull: the car meets the track with its wheels only
    if (car.PhysicsObject::pointCount != points || car.triangleCount != faces) {
        AllocateContactPoints(car, points, faces);
    }
    for (int i = 0; i < points; ++i) {
        ContactPoint& p = car.PhysicsObject::points[i];
        p = ContactPoint{};
        p.bodyPosition = hull.points[size_t(i)];
    }
    for (int f = 0; f < faces; ++f) {
        const int* c = hull.faces[size_t(f)].corner;
        bool valid = true;
        for (int k = 0; k < 3; ++k) valid = valid && c[k] >= 0 && c[k] < points;
        if (valid)
            SetHullTriangle(car, f, c[0], c[1], c[2]);
        else
            SetHullTriangle(car, f, 0, 0, 0); // a face without area never meets anything
    }
    car.stiffness = CarBodyContactStiffness;
    car.damping = CarBodyContactDamping;
    car.friction = CarBodyContactFriction;
    car.collides = 1;
    UpdateObjectBounds(car);
    // The wheels reach beyond the body.
    for (const CarWheel& w : car.wheelStates) {
        float r = car.axles[w.axleIndex].tyre.radius;
        Vec3 p = w.position;
        float d = Length(p) + r;
        car.radius = std::max(car.radius, d);
    }
    CarBodyAxes(car);
}

void CarPreStep(Car& car, float dt) {
    if (!car.solid) return;
    CarRebuildDamage(car);
    if (!car.driverless) CarBodyAxes(car);
    car.PhysicsObject::PrepareStep(dt);

    // Wheel probes from the predicted pose (in lanes: the products, sums and
    // roundings of the Vec3 and FixedVector forms).
    const Columns3 m = ToColumns(car.predictedOrientation);
    const Lanes3 down = Lanes3{m.c[2]} * -1.0f;
    const FixedLanes3 origin = ToFixedLanes(car.predictedPosition);
    int n = std::min<int>(int(car.wheelStates.size()), CarMaxWheels);
    for (int i = 0; i < n; ++i) {
        CarWheel& w = car.wheelStates[size_t(i)];
        const WheelTyre& tyre = car.axles[w.axleIndex].tyre;
        WheelProbe& probe = car.probes[i];
        const FixedLanes3 hub = origin + RoundLanes(MulMat(m, ToLanes(w.pivotPosition)));
        const FixedLanes3 reach = RoundLanes(down * (tyre.radius + ProbeReach));
        StoreFixedVector(probe.contactDirection, reach);
        StoreFixedVector(probe.contactPoint, hub + reach);
        w.tyreContact.hit = ContactHit{};
        w.sideContact.hit = ContactHit{};
        probe.hasSide = w.sideSign != 0;
        if (probe.hasSide) {
            const Lanes3 axle = MulMat(m, ToLanes(w.planeDirection));
            float out = tyre.treadWidth * 0.5f + tyre.sideOffset;
            const FixedLanes3 side = RoundLanes(axle * (-w.sideSign * out)); // outwards
            StoreFixedVector(probe.sideDirection, side);
            StoreFixedVector(probe.sidePoint, hub + side);
        }
    }

    // The air at the aerodynamic points: the world's wind, then the
    // slipstream of the cars ahead (added by the world step).
    Vec3 wind = CurrentPhysicsScene.track ? CurrentPhysicsScene.track->Wind() : Vec3{};
    for (int k = 0; k < 4; ++k) {
        SlipstreamPoint& p = car.airPoints[k];
        p.flags = uint8_t(car.aero[k].flags & 1);
        p.factor = car.aero[k].slipstream;
        p.airVelocity = wind;
    }
    car.slipstreamAddOn = 0;

    if (PhysicsCatchUp) return;
    Vec3 air = wind - car.velocity;
    float a2 = Dot(air, air);
    if (a2 < 0.0001f) {
        car.airDirection = {};
        car.nearLimit = car.farLimit = car.halfWidth = car.wakeStrength = 0;
        return;
    }
    float a = std::sqrt(a2);
    car.airDirection = air * (1.0f / a);
    car.halfWidth = car.radius;
    car.farLimit = car.radius + a * WakeSeconds;
    car.nearLimit = -car.radius;
    car.wakeStrength = WakeStrength;
}

void CarIntegrate(Car& car) {
    if (car.halted) return;
    float d = Length(car.subStepOffset);
    car.distanceMoved = ToFixed(d);
    if (!car.driverless && CarRace.odometerStep) CarRace.odometerStep(car);
    car.PhysicsObject::Integrate();
    Vec3 o = car.subStepOffset;
    for (CarWheel& w : car.wheelStates) {
        w.tyreContact.plane.newPoint = w.tyreContact.plane.newPoint - o;
        w.sideContact.plane.newPoint = w.sideContact.plane.newPoint - o;
        w.previousContact = w.previousContact - o;
        w.contact = w.contact - o;
        w.dragAnchor = w.dragAnchor - o;
        w.sideAnchor = w.sideAnchor - o;
    }
    car.subStepOffset = {};
}

void Car::PrepareStep(float dt) {
    CarPreStep(*this, dt);
}

void Car::Integrate() {
    CarIntegrate(*this);
}

void Car::CollideShape(const TrackObject* shape, int high, int positiveY, int rest) {
    const PhysicsTrack* track = CurrentPhysicsScene.track;
    if (!track) return;
    int n = std::min<int>(int(wheelStates.size()), CarMaxWheels);
    float up = orientation.m[2][2];
    // A single-step car lying on its roof meets the track with its body only.
    bool wheels = !(singleStep && up < -0.7071f);
    bool sides = true;
    if (singleStep && up > 0.7071f && roadBand >= 1 && roadBand <= 6) {
        // Upright on the road: only an end whose wheels are in trouble (a
        // side probe in a wall, a suspension beyond its travel) tests its body.
        int ends[2] = {0, 0};
        for (int i = 0; i < n; ++i) {
            const CarWheel& w = wheelStates[size_t(i)];
            if (probes[i].sideKind == 3 || w.compression > w.travelLimit)
                ends[w.axleIndex == 1 ? 1 : 0] = 1;
        }
        sides = ends[0] || ends[1];
        if (sides) PhysicsObject::CollideShape(shape, 0, ends[1], ends[0]);
    } else {
        PhysicsObject::CollideShape(shape, high, positiveY, rest);
    }
    if (!wheels) return;
    for (int i = 0; i < n; ++i) {
        CarWheel& w = wheelStates[size_t(i)];
        const WheelProbe& p = probes[i];
        w.bump[1] = std::max(0, w.bump[1] - distanceMoved);
        track->ShapeSegmentTest(shape, p.contactPoint, p.contactDirection, w.tyreContact.hit,
                                w.bump);
        if (p.hasSide && sides)
            track->ShapeSegmentTest(shape, p.sidePoint, p.sideDirection, w.sideContact.hit,
                                    nullptr);
    }
}

void Car::CollideObject(PhysicsObject* other, const FixedVector& offset) {
    PhysicsObject::CollideObject(other, offset);
    int n = std::min<int>(int(wheelStates.size()), CarMaxWheels);
    for (int i = 0; i < n; ++i) {
        CarWheel& w = wheelStates[size_t(i)];
        const WheelProbe& p = probes[i];
        if (!(other->collides && w.tyreContact.hit.fraction > 0))
            SegmentHitsHull(*other, p.contactPoint, p.contactDirection, w.tyreContact.hit);
        if (!p.hasSide) continue;
        int64_t towards =
            (int64_t(offset.x) * p.sideDirection.x + int64_t(offset.y) * p.sideDirection.y +
             int64_t(offset.z) * p.sideDirection.z) >>
            16;
        if (towards > 0) SegmentHitsHull(*other, p.sidePoint, p.sideDirection, w.sideContact.hit);
    }
}

void Car::CollideGround() {
    PhysicsObject::CollideGround();
    int n = std::min<int>(int(wheelStates.size()), CarMaxWheels);
    for (int i = 0; i < n; ++i) {
        CarWheel& w = wheelStates[size_t(i)];
        const WheelProbe& p = probes[i];
        ContactPoint probe;
        probe.worldPosition = p.contactPoint;
        probe.centreToPoint = p.contactDirection;
        probe.hit = w.tyreContact.hit;
        GroundContact(probe);
        w.tyreContact.hit = probe.hit;
        if (!p.hasSide) continue;
        probe.worldPosition = p.sidePoint;
        probe.centreToPoint = p.sideDirection;
        probe.hit = w.sideContact.hit;
        GroundContact(probe);
        w.sideContact.hit = probe.hit;
    }
}

void Car::FinishCollisions() {
    PhysicsObject::FinishCollisions();
    int n = std::min<int>(int(wheelStates.size()), CarMaxWheels);
    for (int i = 0; i < n; ++i) {
        CarWheel& w = wheelStates[size_t(i)];
        WheelProbe& probe = probes[i];
        const ContactHit& hit = w.tyreContact.hit;
        int surface = hit.material ? std::min<int>(hit.material->surfaceType, SurfaceTypeCount - 1)
                                   : NoMaterialSurface;
        int type = std::clamp(axles[w.axleIndex].tyre.type, 0, TyreTypeCount - 1);
        float friction = TyreSurfaceTable[type * SurfaceTypeCount + surface];
        bool known = w.contactFlags[1] != 0;
        if (ProbePlane(*this, hit, w.tyreContact.plane, known, friction)) {
            w.contactFlags[1] = 1;
            w.surfaceType = surface;
        } else {
            w.contactFlags[1] = 0;
        }

        const ContactHit& side = w.sideContact.hit;
        bool sideKnown = w.contactFlags[3] != 0;
        if (ProbePlane(*this, side, w.sideContact.plane, sideKnown, 1.0f)) {
            w.contactFlags[3] = 1;
            probe.sideKind = uint8_t(side.material && (side.material->flags & 1) ? 2 : 1);
            if (side.object && side.object->collides) side.object->touched = 1;
        } else {
            w.contactFlags[3] = 0;
            probe.sideKind = 0;
        }
    }
}

// The wheels' contact planes for sub-step k of 20 (weights (20 - k) / 20 and
// k / 20), or the new planes of a single step (k = 20).
void CarInterpolateWheelPlanes(Car& car, int k) {
    float t = float(20 - k) * 0.05f, u = float(k) * 0.05f;
    for (CarWheel& w : car.wheelStates) {
        if (w.contactFlags[1]) InterpolatePlane(w.tyreContact.plane, t, u);
        if (w.contactFlags[3]) InterpolatePlane(w.sideContact.plane, t, u);
    }
}

void CarInterpolateBodyPlanes(Car& car, int k) {
    float t = float(20 - k) * 0.05f, u = float(k) * 0.05f;
    for (int i = 0; i < car.PhysicsObject::pointCount; ++i) {
        ContactPoint& p = car.PhysicsObject::points[i];
        if (p.contactKind) InterpolatePlane(p.plane, t, u);
    }
}

// A body point pressed into the track deeper than the crush depth meets the
// car's hard structure: its speed along the contact normal is damped without
// the rate limit of shallow contacts, both ways, though never so much that the
// track pulls the point back in, and its friction shrinks with the push. A
// crash spends the car's speed there instead of storing it in the contact
// spring and throwing the car back off the wall. The structure carries that
// load at the height of the centre of mass, so it slows the car without
// tipping it over its nose. Contacts with other bodies keep their own forces.
// Returns the added force (N, world) and adds its torque to the car's sum.
Vec3 CarCrushForces(Car& car) {
    Vec3 total{};
    for (int i = 0; i < car.PhysicsObject::pointCount; ++i) {
        ContactPoint& p = car.PhysicsObject::points[i];
        if (!p.contactState || p.hit.object || p.depth <= CarBodyCrushDepth) continue;
        Vec3 n = p.plane.currentNormal;
        float n2 = Dot(n, n);
        if (!(n2 > 0)) continue;
        Vec3 r = MulMat(car.orientation, p.bodyPosition - car.centreOfMass);
        float approach = -Dot(car.velocity + Cross(car.angularVelocity, r), n);
        float push = Dot(p.force, n) / n2;
        if (!(push > 0)) continue;
        float pushed = std::max(push + CarBodyCrushDamping * approach, 0.0f);
        p.force = p.force + (p.force - n * push) * (std::min(pushed / push, 1.0f) - 1);
        Vec3 f = n * (pushed - push);
        Vec3 level = {p.bodyPosition.x, p.bodyPosition.y, car.centreOfMass.z};
        total = total + f;
        car.torqueSum = car.torqueSum + Cross(MulMat(car.orientation, level), f);
    }
    return total;
}
