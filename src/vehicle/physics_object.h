#pragma once
// The rigid body of every simulated thing: cars (kind 1), placed track objects
// knocked loose (kind 0, this class used as it is) and the blocks of driver
// bodies (kind 2). A body is a cloud of contact points (the corners of its
// collision hull), optionally a closed triangle hull over those points, a mass
// and inertia, a 16.16 position and a float orientation.
//
// Units: positions 16.16 fixed point in world space (65536 per metre); body
// frame values and everything relative to the body in float metres; forces in
// N, impulses in N·s. Orientation is row by row and maps body to world, so its
// columns are the body axes in world coordinates.
//
// Every result must be the same bits on every machine: no clock, no
// allocation and no unordered container inside a step; roundings to 16.16 go
// through ToFixed.

#include "core/base/fixed_math.h"

#include <cmath>
#include <cstdint>

class PhysicsObject;
class ModelTrackObject;
class TrackObject;
struct TrackMaterial;

// Where the segment from a body's centre of mass to one of its points crosses
// a surface. A test fills it only with a larger fraction than it holds.
struct ContactHit {
    FixedVector point{};                     ///< 16.16 world
    Vec3 normal{};                           ///< unit, world
    const TrackMaterial* material = nullptr; ///< the track surface, or none
    PhysicsObject* object = nullptr;         ///< the other body, or none
    int32_t fraction = 0;                    ///< 16.16 share of the segment beyond the surface
    int32_t spare = 0;
};

// The contact plane of a point: last step's, this step's and the one
// interpolated for the current sub-step. Points relative to the body position.
struct ContactPlane {
    Vec3 previousPoint{}, newPoint{}, currentPoint{};
    float previousFriction = 0, newFriction = 0, currentFriction = 0;
    Vec3 previousNormal{}, newNormal{}, currentNormal{};
};

struct ContactPoint {
    Vec3 bodyPosition{};      ///< fixed in the body frame, set by the builder
    Vec3 force{};             ///< N, world, current sub-step
    Vec3 anchor{};            ///< friction anchor, world relative to the body position
    float depth = 0;          ///< m, last sub-step
    uint8_t contactState = 0; ///< 0 none, 1 penetration growing, 2 shrinking after growing
    uint8_t sliding = 0;      ///< the friction limit was reached in the last sub-step
    uint8_t contactKind = 0;  ///< 0 none this step, 1 contact, 2 material with flag bit 0
    uint8_t spareFlag = 0;
    // The hit record, cleared whole by PrepareStep.
    FixedVector worldPosition{}; ///< predicted, 16.16
    FixedVector centreToPoint{}; ///< from the predicted centre of mass, 16.16
    ContactHit hit;
    ContactPlane plane;
};

// The ground box (16.16, bounds included) of a body's points and the lowest
// end (16.16) of their segments from the centre of mass; count 0 for none.
struct PointsBox {
    int32_t lowX, highX, lowY, highY;
    double lowest;
    int count;
};

struct PhysicsTriangle {
    Vec3 bodyNormal{};             ///< outward unit normal, body frame
    Vec3 worldNormal{};            ///< from the (predicted) orientation, see PlaceHullNormals
    ContactPoint* corners[3] = {}; ///< the body's own points, counter-clockwise from outside
};

class PhysicsObject {
public:
    PhysicsObject() = default;
    PhysicsObject(const PhysicsObject&) = delete;
    PhysicsObject& operator=(const PhysicsObject&) = delete;
    virtual ~PhysicsObject();

    // The eight operations, in this order.
    virtual int32_t Kind() const { return 0; }
    // Tests the points chosen by the selectors against one track shape: high
    // for points above the centre of mass, else positiveY for points at y > 0,
    // else rest.
    virtual void CollideShape(const TrackObject* shape, int high, int positiveY, int rest);
    virtual void CollideObject(PhysicsObject* other, const FixedVector& offset);
    virtual void CollideGround();
    virtual void FinishCollisions();
    virtual void Step(float dt, float gravity);
    virtual void PrepareStep(float dt);
    virtual void Integrate();

    uint8_t collides = 0, awake = 0, touched = 0, solid = 0;
    int32_t knockPeriods = 0; ///< 100-step periods since a placed object was knocked
    float radius = 0;         ///< m, farthest contact point from the origin
    float mass = 0;           ///< kg
    // Body-frame extent of the points, each including 0: largest y, smallest
    // y, largest x, smallest x, largest z.
    float bounds[5] = {};
    Vec3 centreOfMass{}; ///< m, body frame
    Matrix3 inertia{};   ///< about the centre of mass, body frame
    Matrix3 inverseInertia{};
    FixedVector position{};
    Matrix3 orientation{};
    Vec3 subStepOffset{}; ///< m, movement within the current step
    Vec3 velocity{};      ///< m/s, world
    Vec3 angularMomentum{};
    FixedVector predictedPosition{};
    Matrix3 predictedOrientation{}; ///< also the stored orientation while asleep
    Vec3 forceSum{}, torqueSum{};
    Vec3 contactImpulse{}, contactAngularImpulse{}; ///< applied by the next PrepareStep
    float stiffness = 0;                            ///< N/m
    float friction = 0;
    float damping = 0; ///< N·s/m
    int32_t pointCount = 0;
    ContactPoint* points = nullptr;
    int32_t triangleCount = 0;
    PhysicsTriangle* triangles = nullptr;
    // The triangles' world normals are still to be turned by the predicted
    // orientation that PlacePoints last placed the points with. Only hull
    // tests read them, so most steps never turn them at all.
    uint8_t normalsPending = 0;
    // While CollisionPass goes through the track's shapes, the box of the
    // points it has placed for them all (the points do not move meanwhile).
    uint8_t pointsBoxKept = 0;
    PointsBox pointsBox{};
    // The placed track object this body belongs to; only owned bodies sleep.
    ModelTrackObject* owner = nullptr;
};

// Two's-complement sums: far-apart values wrap the way the fixed-point maths
// does everywhere else, never trapping.
inline int32_t WrapAdd(int32_t a, int32_t b) {
    return int32_t(uint32_t(a) + uint32_t(b));
}
inline int32_t WrapSub(int32_t a, int32_t b) {
    return int32_t(uint32_t(a) - uint32_t(b));
}

void InitContactPoint(ContactPoint& point);
void InitPhysicsObject(PhysicsObject& body, int collides, int awake, ModelTrackObject* owner);
void ResetPhysicsObject(PhysicsObject& body);
void UpdateObjectBounds(PhysicsObject& body);
// Mass, centre of mass, inertia and radius from the hull; density in kg per
// square metre of surface. A hull of zero area gives mass 0: never build one.
void ComputeHullMassProperties(PhysicsObject& body, float density);
// Predicted pose = the current one, with every point's world position and
// centre-to-point vector: a builder calls it last, so that a body that rests
// from the start can be tested by active bodies before its first step.
void SetPredictedPose(PhysicsObject& body);
// Turns the triangles' world normals by the predicted orientation if the
// last placing of the points left them pending; every reader of worldNormal
// calls it first.
void PlaceHullNormals(PhysicsObject& body);
// Owned arrays of cleared points and triangles (the old ones are freed).
void AllocateContactPoints(PhysicsObject& body, int pointCount, int triangleCount);
// Forget borrowed arrays without freeing them.
void ClearContactPointLists(PhysicsObject& body);
void FreeContactPointLists(PhysicsObject& body);
// A triangle over three of the body's own points, its body normal computed
// from the corners (counter-clockwise seen from outside).
void SetHullTriangle(PhysicsObject& body, int index, int a, int b, int c);

// The two halves of one sub-step of h seconds; the car step calls them in its
// own loop. IntegrateSubStep returns the angular velocity it used.
// lastSubStep: the step's final sub-step (or its only one). A point without a
// contact plane keeps its anchor on the body, which only the contact that may
// begin in the next step reads: it is placed in the final sub-step alone.
void ContactForces(PhysicsObject& body, float h, bool lastSubStep = true);
void IntegrateSubStep(PhysicsObject& body, float h, Vec3* angularVelocityOut);

// Small float vector helpers of the physics.
inline Vec3 operator+(Vec3 a, Vec3 b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
inline Vec3 operator-(Vec3 a, Vec3 b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
inline Vec3 operator*(Vec3 a, float s) {
    return {a.x * s, a.y * s, a.z * s};
}
inline float Dot(Vec3 a, Vec3 b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
inline Vec3 Cross(Vec3 a, Vec3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline Vec3 MulMat(const Matrix3& m, Vec3 v) {
    return {m.m[0][0] * v.x + m.m[0][1] * v.y + m.m[0][2] * v.z,
            m.m[1][0] * v.x + m.m[1][1] * v.y + m.m[1][2] * v.z,
            m.m[2][0] * v.x + m.m[2][1] * v.y + m.m[2][2] * v.z};
}
inline Vec3 MulMatTransposed(const Matrix3& m, Vec3 v) {
    return {m.m[0][0] * v.x + m.m[1][0] * v.y + m.m[2][0] * v.z,
            m.m[0][1] * v.x + m.m[1][1] * v.y + m.m[2][1] * v.z,
            m.m[0][2] * v.x + m.m[1][2] * v.y + m.m[2][2] * v.z};
}
inline float Length(Vec3 v) {
    return std::sqrt(Dot(v, v));
}
// v at unit length; a zero vector stays zero.
inline Vec3 Normalised(Vec3 v) {
    float l = Length(v);
    return l > 0 ? v * (1.0f / l) : v;
}
// Column c of m: body axis c in world coordinates for an orientation.
inline Vec3 Column(const Matrix3& m, int c) {
    return {m.m[0][c], m.m[1][c], m.m[2][c]};
}
inline void SetColumn(Matrix3& m, int c, Vec3 v) {
    m.m[0][c] = v.x;
    m.m[1][c] = v.y;
    m.m[2][c] = v.z;
}
// Metres to 16.16, each component through ToFixed.
inline FixedVector RoundVector(Vec3 v) {
    return {ToFixed(v.x), ToFixed(v.y), ToFixed(v.z)};
}
inline FixedVector AddFixed(const FixedVector& a, const FixedVector& b) {
    return {WrapAdd(a.x, b.x), WrapAdd(a.y, b.y), WrapAdd(a.z, b.z)};
}
// The world angular velocity: orientation × inverse inertia × orientationᵀ × L.
Vec3 AngularVelocity(const PhysicsObject& body, const Matrix3& orientation);
