/*
 * Steps rigid bodies with spring contacts. PrepareStep spends the impulses gathered on a body,
 * predicts its pose and places its contact points there; Step then moves the body through 20
 * sub-steps under contact, drag and weight, and Integrate folds the summed offset into the
 * fixed-point position. Within a step, places are floats relative to that position. A body pushes
 * another by adding to its contact impulses, which the other spends in its own PrepareStep.
 * Velocity belongs to the centre of mass but position to the body origin, so turns and torques are
 * corrected between the two.
 */
#include "vehicle/physics_object.h"

#include "vehicle/collision.h"
#include "vehicle/physics_track.h"
#include "vehicle/vec_lanes.h"
#include "vehicle/wheel_lanes.h"
#include "world/track_object.h"

#include <algorithm>
#include <cmath>

// Shared by the stepping code below. Without a track there are no obstacles, no wind and no
// linking of resting bodies.
PhysicsScene CurrentPhysicsScene;

namespace {

// Step also has this number built into its factors of 0.05 (1/20), so the two must change
// together.
constexpr int SubSteps = 20;
constexpr int MaxObstacles = 64;
// The least turn of a sub-step that turns the body: only a guard against
// dividing by a zero spin. (A sub-step lasts 0.5 ms: a guard of 1e-5 rad
// kept every body spinning slower than 0.02 rad/s from turning at all while
// its spin went on building, so a car ran straight after a steer with a
// yaw of up to a degree a second stored in it.)
constexpr float MinSubStepTurn = 1e-12f;

Matrix3 MulMatrices(const Matrix3& a, const Matrix3& b) {
    Matrix3 out;
    MulMatrix3(a, b, out);
    return out;
}

// Pushes an awake body out of the upright cylinders of the track's obstacles
// through its contact impulse.
void ObstaclePushOut(PhysicsObject& body, const PhysicsTrack& track, float dt) {
    PhysicsObstacle obstacles[MaxObstacles];
    int count = track.CollectObstacles(body.position.x, body.position.y, ToFixed(body.radius),
                                       obstacles, MaxObstacles);
    // The centre of mass in the world; the hull is probed from here along the line to the
    // obstacle.
    FixedVector centre =
        AddFixed(body.position, RoundVector(MulMat(body.orientation, body.centreOfMass)));
    for (int i = 0; i < count; ++i) {
        const PhysicsObstacle& o = obstacles[i];
        float obstacleRadius = float(o.radiusCm) * 0.01f;
        float reach = obstacleRadius + body.radius;
        // Height is left out, so the distance is measured in the ground plane. The direction runs
        // from the obstacle to the body.
        Vec3 d = {FixedToFloat(WrapSub(centre.x, o.x)), FixedToFloat(WrapSub(centre.y, o.y)), 0};
        float d2 = Dot(d, d);
        // Within 1 cm of the axis there is no dependable direction to push in.
        if (d2 <= 0.0001f) continue;
        float distance = std::sqrt(d2);
        Vec3 u = d * (1.0f / distance);
        ContactHit hit;
        FixedVector segment = {ToFixed(reach * u.x), ToFixed(reach * u.y), 0};
        SegmentHitsHull(body, centre, segment, hit);
        if (hit.fraction == 0) continue;
        float k = hit.normal.x * u.x + hit.normal.y * u.y;
        if (k >= 0) continue;
        // A slanted face meets the cylinder earlier, so the radius is divided by the slant; the
        // floor of 0.5 lets it at most double.
        k = std::max(-k, 0.5f);
        float fraction = FixedToFloat(hit.fraction);
        // Overlap is the hull's extent towards the obstacle plus the obstacle's radius, less the
        // distance. With reach 3, fraction 0.5, distance 1.8, radius 0.5 and k = 1 it is 1.5 - 1.8
        // + 0.5 = 0.2 m.
        float p = (fraction * reach - distance) + obstacleRadius / k;
        if (p <= 0) continue;
        float closing = u.x * body.velocity.x + u.y * body.velocity.y;
        // The normal points against u, so subtracting j drives the body away from the obstacle.
        // The damping part opposes motion along u in either direction.
        Vec3 j = hit.normal * (p * body.stiffness * dt) +
                 Vec3{u.x, u.y, 0} * (closing * body.damping * dt);
        body.contactImpulse = body.contactImpulse - j;
        // The arm is taken about the body origin; PrepareStep moves the moment to the centre of
        // mass.
        Vec3 arm = {FixedToFloat(WrapSub(hit.point.x, body.position.x)),
                    FixedToFloat(WrapSub(hit.point.y, body.position.y)),
                    FixedToFloat(WrapSub(hit.point.z, body.position.z))};
        body.contactAngularImpulse = body.contactAngularImpulse + Cross(arm, j * -1.0f);
    }
}

// Falling asleep links the owner back into the map squares; waking marks it
// displaced, tells the race and unlinks it.
void SleepTest(PhysicsObject& body) {
    // The threshold is 0.02 m/s squared. Spin is not looked at, so a body turning on the spot
    // falls asleep and loses its spin below.
    bool moving = Dot(body.velocity, body.velocity) > 0.0004f;
    PhysicsTrack* track = CurrentPhysicsScene.track;
    if (moving != (body.awake != 0)) {
        if (!moving) {
            PlaceHullNormals(body); // from the orientation the points were placed with
            body.predictedOrientation = body.orientation;
            body.awake = 0;
            if (track) track->LinkResting(body);
        } else {
            body.awake = 1;
            if (CurrentPhysicsScene.hooks.objectWoke) CurrentPhysicsScene.hooks.objectWoke(body);
            // Step makes this test only for bodies with an owner, so the pointer is not checked.
            body.owner->displaced = 1;
            if (track) track->UnlinkResting(body);
        }
    }
    // A touched sleeper gathers velocity during the step. Clearing it when it stays under the
    // threshold keeps small pushes from adding up over many steps until they wake it.
    if (!body.awake) {
        body.velocity = {};
        body.angularMomentum = {};
        body.contactImpulse = {};
        body.contactAngularImpulse = {};
    }
}

} // namespace

// The inverse inertia is held in body axes, so the momentum is turned into them, divided by the
// inertia there and turned back to the world.
Vec3 AngularVelocity(const PhysicsObject& body, const Matrix3& orientation) {
    Vec3 local = MulMatTransposed(orientation, body.angularMomentum);
    return MulMat(orientation, MulMat(body.inverseInertia, local));
}

PhysicsObject::~PhysicsObject() {
    FreeContactPointLists(*this);
}

// The body position is part of the shape and survives; the contact state is cleared.
void InitContactPoint(ContactPoint& point) {
    Vec3 keep = point.bodyPosition;
    point = ContactPoint{};
    point.bodyPosition = keep;
}

// Leaves the mass at 0, and stepping an active body divides by it, so a mass and an inverse
// inertia must be set first. Points, triangles and pose are not touched.
void InitPhysicsObject(PhysicsObject& body, int collides, int awake, ModelTrackObject* owner) {
    body.collides = uint8_t(collides);
    body.awake = uint8_t(awake);
    body.owner = owner;
    body.centreOfMass = {};
    body.inertia = {};
    body.mass = 0;
}

// Clears motion and contacts but keeps the pose, the shape, the mass and whether the body is
// awake.
void ResetPhysicsObject(PhysicsObject& body) {
    body.touched = 0;
    body.solid = 1;
    body.knockPeriods = 0;
    body.velocity = {};
    body.angularMomentum = {};
    body.forceSum = {};
    body.torqueSum = {};
    body.contactImpulse = {};
    body.contactAngularImpulse = {};
    body.subStepOffset = {};
    for (int i = 0; i < body.pointCount; ++i) InitContactPoint(body.points[i]);
    for (int i = 0; i < body.triangleCount; ++i)
        body.triangles[i].worldNormal = MulMat(body.orientation, body.triangles[i].bodyNormal);
    // The normals were just made from the current orientation; a flag left set would let
    // PlaceHullNormals replace them from an older predicted one.
    body.normalsPending = 0;
}

// The order is highest y, lowest y, highest x, lowest x, highest z. Starting from 0 keeps the
// origin inside: points with y from 0.2 to 1 give 1 and 0.
void UpdateObjectBounds(PhysicsObject& body) {
    float* b = body.bounds;
    std::fill_n(b, 5, 0.0f);
    for (int i = 0; i < body.pointCount; ++i) {
        Vec3 p = body.points[i].bodyPosition;
        b[0] = std::max(b[0], p.y);
        b[1] = std::min(b[1], p.y);
        b[2] = std::max(b[2], p.x);
        b[3] = std::min(b[3], p.x);
        b[4] = std::max(b[4], p.z);
    }
}

// Treats the hull as a thin shell, so density is mass per area: a triangle of 1 m² at density 10
// weighs 10 kg. The first pass finds the mass and its centre, which the second pass's tensor
// needs. The triangles' corners must be set beforehand.
void ComputeHullMassProperties(PhysicsObject& body, float density) {
    float mass = 0;
    Vec3 moment{};
    for (int t = 0; t < body.triangleCount; ++t) {
        const PhysicsTriangle& tri = body.triangles[t];
        Vec3 a = tri.corners[0]->bodyPosition, b = tri.corners[1]->bodyPosition,
             c = tri.corners[2]->bodyPosition;
        float m = density * Length(Cross(b - a, c - a)) * 0.5f;
        Vec3 g = (a + b + c) * (1.0f / 3.0f);
        mass += m;
        moment = moment + g * m;
    }
    body.mass = mass;
    body.centreOfMass = mass > 0 ? moment * (1.0f / mass) : Vec3{};

    // Inertia about the body origin: each triangle as a point mass at its
    // centroid plus its own spread (second moments m/12 × Σ u uᵀ).
    float s[3][3] = {};
    for (int t = 0; t < body.triangleCount; ++t) {
        const PhysicsTriangle& tri = body.triangles[t];
        Vec3 a = tri.corners[0]->bodyPosition, b = tri.corners[1]->bodyPosition,
             c = tri.corners[2]->bodyPosition;
        float m = density * Length(Cross(b - a, c - a)) * 0.5f;
        Vec3 g = (a + b + c) * (1.0f / 3.0f);
        Vec3 u[3] = {a - g, b - g, c - g};
        float gv[3] = {g.x, g.y, g.z};
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) {
                float spread = 0;
                for (const Vec3& w : u) {
                    float wv[3] = {w.x, w.y, w.z};
                    spread += wv[i] * wv[j];
                }
                s[i][j] += m * gv[i] * gv[j] + m / 12.0f * spread;
            }
    }
    // Move the second moments to the centre of mass, then form the tensor.
    float cv[3] = {body.centreOfMass.x, body.centreOfMass.y, body.centreOfMass.z};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) s[i][j] -= mass * cv[i] * cv[j];
    // The inertia about an axis is the sum of the second moments along the other two. Moments of
    // 1, 2 and 3 have a trace of 6 and give a diagonal of 5, 4 and 3.
    float trace = s[0][0] + s[1][1] + s[2][2];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) body.inertia.m[i][j] = (i == j ? trace : 0.0f) - s[i][j];
    InvertMatrix3(body.inertia, body.inverseInertia);

    // The radius reaches from the body origin, not the centre of mass, to the farthest point.
    float radius2 = 0;
    for (int i = 0; i < body.pointCount; ++i)
        radius2 = std::max(radius2, Dot(body.points[i].bodyPosition, body.points[i].bodyPosition));
    body.radius = std::sqrt(radius2);
}

// Replaces both arrays, so earlier pointers to points become invalid and each new triangle needs
// SetHullTriangle before its corners are read. A count of 0 gives a null array.
void AllocateContactPoints(PhysicsObject& body, int pointCount, int triangleCount) {
    FreeContactPointLists(body);
    body.pointCount = pointCount;
    body.points = pointCount > 0 ? new ContactPoint[pointCount] : nullptr;
    body.triangleCount = triangleCount;
    body.triangles = triangleCount > 0 ? new PhysicsTriangle[triangleCount] : nullptr;
}

// Forgets the arrays without freeing them; a body that still owns its arrays needs
// FreeContactPointLists.
void ClearContactPointLists(PhysicsObject& body) {
    body.pointCount = 0;
    body.points = nullptr;
    body.triangleCount = 0;
    body.triangles = nullptr;
}

// Clearing the pointers after the delete lets the destructor run later without freeing twice.
void FreeContactPointLists(PhysicsObject& body) {
    delete[] body.points;
    delete[] body.triangles;
    ClearContactPointLists(body);
}

// The order of the corners decides the facing: (0,0,0), (1,0,0), (0,1,0) give a normal along +z. A
// triangle without area gets a zero normal instead of a division by zero. The corners point into
// the body's own point array.
void SetHullTriangle(PhysicsObject& body, int index, int a, int b, int c) {
    PlaceHullNormals(body); // the other triangles keep the normals they were due
    PhysicsTriangle& t = body.triangles[index];
    t.corners[0] = &body.points[a];
    t.corners[1] = &body.points[b];
    t.corners[2] = &body.points[c];
    Vec3 n = Cross(body.points[b].bodyPosition - body.points[a].bodyPosition,
                   body.points[c].bodyPosition - body.points[a].bodyPosition);
    float length = Length(n);
    t.bodyNormal = length > 0 ? n * (1.0f / length) : Vec3{};
    t.worldNormal = MulMat(body.orientation, t.bodyNormal);
}

namespace {

// Every point's world position and its offset from the centre of mass, from
// the predicted pose, in lanes: MulMat's products and sums, RoundVector's
// rounding and the wrapping sums of AddFixed and WrapSub.
void PlacePoints(PhysicsObject& body) {
    const Columns3 turn = ToColumns(body.predictedOrientation);
    const FixedLanes3 centre = RoundLanes(MulMat(turn, ToLanes(body.centreOfMass)));
    const FixedLanes3 origin = ToFixedLanes(body.predictedPosition);
    ContactPoint* const points = body.points;
    const int count = body.pointCount;
    for (int i = 0; i < count; ++i) {
        ContactPoint& p = points[i];
        p.hit = ContactHit{};
        // The turned position is rounded once and used for both results, so world position minus
        // centre offset is the same for every point.
        const FixedLanes3 rel = RoundLanes(MulMat(turn, ToLanes(p.bodyPosition)));
        StoreFixedVector(p.worldPosition, origin + rel);
        StoreFixedVector(p.centreToPoint, rel - centre);
    }
    // Normals are only marked as due here; code that reads them must call PlaceHullNormals first.
    body.normalsPending = 1;
}

} // namespace

// Turns the normals on first demand after the points were placed. The predicted orientation must
// not change between the two, or normals and points would disagree.
void PlaceHullNormals(PhysicsObject& body) {
    if (!body.normalsPending) return;
    body.normalsPending = 0;
    for (int i = 0; i < body.triangleCount; ++i)
        body.triangles[i].worldNormal =
            MulMat(body.predictedOrientation, body.triangles[i].bodyNormal);
}

// Places the points at the present pose with no motion applied, and clears their hits.
void SetPredictedPose(PhysicsObject& body) {
    body.predictedPosition = body.position;
    body.predictedOrientation = body.orientation;
    PlacePoints(body);
}

void PhysicsObject::PrepareStep(float dt) {
    // A body asleep and untouched has not moved, so its points stay where they are. Old hits are
    // still dropped, or ContactForces could push an object met in an earlier step.
    if (!awake && !touched) {
        for (int i = 0; i < pointCount; ++i) {
            points[i].hit.material = nullptr;
            points[i].hit.object = nullptr;
        }
        return;
    }
    touched = 0;
    // Comes before the impulses are spent, so that the obstacles' push acts in this step.
    if (CurrentPhysicsScene.track && awake) ObstaclePushOut(*this, *CurrentPhysicsScene.track, dt);

    Vec3 c = MulMat(orientation, centreOfMass);
    velocity = velocity + contactImpulse * (1.0f / mass);
    // Moves the moment from the body origin to the centre of mass. An impulse through the centre
    // of mass arrives as c × J, and the subtraction leaves no spin.
    angularMomentum = angularMomentum + contactAngularImpulse - Cross(c, contactImpulse);
    contactImpulse = {};
    contactAngularImpulse = {};

    predictedPosition = AddFixed(position, RoundVector(velocity * dt));
    Vec3 r = AngularVelocity(*this, orientation) * dt;
    float angle = Length(r);
    // The limit guards the division by the angle and concerns only the prediction; the body itself
    // turns in IntegrateSubStep.
    if (angle <= 0.00001f) {
        predictedOrientation = orientation;
    } else {
        predictedOrientation = MulMatrices(AxisAngleMatrix(r * (1.0f / angle), angle), orientation);
        // The turn is about the centre of mass, so the origin shifts by as much as the turned
        // centre would have moved.
        Vec3 turn = MulMat(orientation, centreOfMass) - MulMat(predictedOrientation, centreOfMass);
        predictedPosition = AddFixed(predictedPosition, RoundVector(turn));
    }

    subStepOffset = {};
    PlacePoints(*this);
}

#if defined(__SSE2__)
namespace {

// The zero fourth row puts 0 in the unused lane of each result.
Columns3 Transposed(const Columns3& m) {
    __m128 a = m.c[0], b = m.c[1], c = m.c[2], d = _mm_setzero_ps();
    Transpose4(a, b, c, d);
    return {{a, b, c}};
}

// AxisAngleMatrix's rows in lanes: row i is the axis times k·axis_i plus
// the cosine on the diagonal and the sine terms off it, each entry the same
// products and the same one addition or subtraction as the scalar form.
Columns3 AxisAngleRows(Lanes3 axis, float angle) {
    // A quarter turn about z has c = 0, s = 1, k = 1 and gives the rows (0,-1,0), (1,0,0),
    // (0,0,1).
    float c = std::cos(angle), s = std::sin(angle), k = 1.0f - c;
    const __m128 a = axis.v;
    const __m128 ka = _mm_mul_ps(a, _mm_set1_ps(k));
    const __m128 sa = _mm_mul_ps(a, _mm_set1_ps(s));
    const __m128 cc = _mm_set1_ps(c);
    // The exclusive or with -0 flips only the sign bits.
    const __m128 nsa = _mm_xor_ps(sa, _mm_set1_ps(-0.0f));
    // (s·z, s·z, c, c) and (-s·z, -s·z, -s·y, -s·y) as steps to the three
    // addends (c, -s·z, s·y), (s·z, c, -s·x) and (-s·y, s·x, c).
    const __m128 zc = _mm_shuffle_ps(sa, cc, _MM_SHUFFLE(0, 0, 2, 2));
    const __m128 nzy = _mm_shuffle_ps(nsa, nsa, _MM_SHUFFLE(1, 1, 2, 2));
    const __m128 czz = _mm_shuffle_ps(cc, nzy, _MM_SHUFFLE(0, 0, 0, 0));
    // _MM_SHUFFLE names lanes from the highest down, so this takes lanes 0 and 2 of czz, then lane
    // 1 of sa twice: (c, -s·z, s·y, s·y). The fourth lane is a leftover.
    const __m128 add0 = _mm_shuffle_ps(czz, sa, _MM_SHUFFLE(1, 1, 2, 0));
    const __m128 xx = _mm_shuffle_ps(nsa, nsa, _MM_SHUFFLE(0, 0, 0, 0));
    const __m128 add1 = _mm_shuffle_ps(zc, xx, _MM_SHUFFLE(0, 0, 2, 0));
    const __m128 yx = _mm_shuffle_ps(nzy, sa, _MM_SHUFFLE(0, 0, 2, 2));
    const __m128 add2 = _mm_shuffle_ps(yx, cc, _MM_SHUFFLE(0, 0, 2, 0));
    const __m128 kx = _mm_shuffle_ps(ka, ka, _MM_SHUFFLE(0, 0, 0, 0));
    const __m128 ky = _mm_shuffle_ps(ka, ka, _MM_SHUFFLE(1, 1, 1, 1));
    const __m128 kz = _mm_shuffle_ps(ka, ka, _MM_SHUFFLE(2, 2, 2, 2));
    return {{_mm_add_ps(_mm_mul_ps(kx, a), add0), _mm_add_ps(_mm_mul_ps(ky, a), add1),
             _mm_add_ps(_mm_mul_ps(kz, a), add2)}};
}

} // namespace
#endif

#if defined(__SSE2__)
namespace {

// The sub-step's motion. The Vec3 and matrix forms of the scalar version in
// lanes: a product by the transposed orientation takes its rows as
// columns, and the new orientation's row i is the old rows weighted by the
// rotation's row i, each sum adding the x and y terms first, then the z
// term, as MulMat and MulMatrix3 do. `columns` comes back as the new
// orientation's columns and `centre` as the centre of mass turned by it; a
// caller that reads neither leaves their products to the compiler to drop.
inline __attribute__((always_inline)) void MoveBody(PhysicsObject& body, float h,
                                                    Vec3* angularVelocityOut,
                                                    const Columns3& inverseInertia,
                                                    Columns3& columnsOut, Lanes3& centreOut) {
    Lanes3 offset = ToLanes(body.subStepOffset) + ToLanes(body.velocity) * h;
    Matrix3& m = body.orientation;
    const Columns3 rows = {{LoadLanes(m.m[0]).v, LoadLanes(m.m[1]).v, LoadLanes(m.m[2]).v}};
    const Columns3 columns = Transposed(rows);
    Lanes3 local = MulMat(rows, ToLanes(body.angularMomentum));
    Lanes3 w = MulMat(columns, MulMat(inverseInertia, local));
    if (angularVelocityOut) *angularVelocityOut = ToVec3(w);
    float speed = std::sqrt(Dot(w, w));
    float angle = speed * h;
    const Lanes3 centre = ToLanes(body.centreOfMass);
    // Passing this test also means that speed is above zero, so its reciprocal below is finite.
    if (angle > MinSubStepTurn) {
        Lanes3 oldCentre = MulMat(columns, centre);
        const Columns3 turn = AxisAngleRows(w * (1.0f / speed), angle);
        Columns3 turned;
        for (int i = 0; i < 3; ++i) {
            // The old rows are held in registers, so storing a new row does not disturb the ones
            // still to be computed.
            turned.c[i] = MulMat(rows, Lanes3{turn.c[i]}).v;
            StoreLanes(m.m[i], Lanes3{turned.c[i]});
        }
        columnsOut = Transposed(turned);
        centreOut = MulMat(columnsOut, centre);
        // Holds the centre of mass still during the turn. A centre at (1,0,0) turned a quarter
        // about z goes to (0,1,0), so the origin moves by (1,-1,0).
        offset = offset + (oldCentre - centreOut);
    } else {
        columnsOut = columns;
        centreOut = MulMat(columns, centre);
    }
    body.subStepOffset = ToVec3(offset);
}

} // namespace

void IntegrateSubStep(PhysicsObject& body, float h, Vec3* angularVelocityOut) {
    Columns3 columns;
    Lanes3 centre;
    MoveBody(body, h, angularVelocityOut, ToColumns(body.inverseInertia), columns, centre);
}

// Takes the inverse inertia already in columns, so a caller can convert it once for many
// sub-steps. It returns the centre of mass and two body-frame vectors turned by the new
// orientation, without the sub-step offset.
SubStepPose IntegrateSubStep(PhysicsObject& body, float h, Vec3* angularVelocityOut,
                             const Columns3& inverseInertia, Lanes3 first, Lanes3 second) {
    Columns3 columns;
    Lanes3 centre;
    MoveBody(body, h, angularVelocityOut, inverseInertia, columns, centre);
    return {centre, MulMat(columns, first), MulMat(columns, second)};
}
#else
// The scalar form keeps MoveBody's order: translate, take the spin from the old orientation, then
// turn. The spin handed out is therefore the one before the turn.
void IntegrateSubStep(PhysicsObject& body, float h, Vec3* angularVelocityOut) {
    body.subStepOffset = body.subStepOffset + body.velocity * h;
    Vec3 w = AngularVelocity(body, body.orientation);
    if (angularVelocityOut) *angularVelocityOut = w;
    float speed = Length(w);
    float angle = speed * h;
    if (angle > MinSubStepTurn) {
        Vec3 oldCentre = MulMat(body.orientation, body.centreOfMass);
        body.orientation =
            MulMatrices(AxisAngleMatrix(w * (1.0f / speed), angle), body.orientation);
        Vec3 newCentre = MulMat(body.orientation, body.centreOfMass);
        body.subStepOffset = body.subStepOffset + (oldCentre - newCentre);
    }
}

// The passed inertia is ignored here and the body's own is used, so callers must pass the same
// tensor for both builds to agree.
SubStepPose IntegrateSubStep(PhysicsObject& body, float h, Vec3* angularVelocityOut,
                             const Columns3&, Lanes3 first, Lanes3 second) {
    IntegrateSubStep(body, h, angularVelocityOut);
    return {ToLanes(MulMat(body.orientation, body.centreOfMass)),
            ToLanes(MulMat(body.orientation, first.v)),
            ToLanes(MulMat(body.orientation, second.v))};
}
#endif

// Each touching point gets a spring and damper along the plane normal and a friction spring along
// the surface, tied to an anchor that remembers where the point gripped. Depth and anchor carry
// over between sub-steps.
void ContactForces(PhysicsObject& body, float h, bool lastSubStep) {
    // A point's place this sub-step: the body's offset plus its turned body
    // position (MulMat's terms in its order, in lanes).
    const Columns3 turn = ToColumns(body.orientation);
    const Lanes3 offset = ToLanes(body.subStepOffset);
    for (int i = 0; i < body.pointCount; ++i) {
        ContactPoint& pt = body.points[i];
        pt.sliding = 0;
        // Free points are passed over until the last sub-step, where the branch below moves their
        // anchor to the present place. Friction in a later contact then starts unstretched.
        if (pt.contactKind == 0 && !lastSubStep) {
            pt.depth = 0;
            pt.force = {};
            pt.contactState = 0;
            continue;
        }
        Vec3 p = ToVec3(offset + MulMat(turn, ToLanes(pt.bodyPosition)));
        Vec3 n = pt.plane.currentNormal;
        float d = pt.contactKind ? Dot(n, pt.plane.currentPoint - p) : 0.0f;
        // Written as a negation so that a depth that is not a number also counts as no contact.
        if (pt.contactKind == 0 || !(d > 0)) {
            pt.depth = 0;
            pt.force = {};
            pt.anchor = p;
            pt.contactState = 0;
            continue;
        }
        Vec3 q = p + n * d;
        float k = body.stiffness, c = body.damping;
        PhysicsObject* other = pt.hit.object;
        if (other) {
            // Between two bodies the softer spring and the weaker damper apply.
            k = std::min(k, other->stiffness);
            c = std::min(c, other->damping);
        }
        float previousDepth = pt.depth;
        // At first touch the previous depth is 0, so 0.01 m within 0.5 ms would count as 20 m/s;
        // the limit of 4 keeps the damper from kicking the body away.
        float rate = std::clamp((d - previousDepth) / h, -4.0f, 4.0f);
        pt.depth = d;
        float normal = c * rate + k * d;
        pt.force = n * normal;

        Vec3 t = (pt.anchor - q) * k;
        float limit = normal * pt.plane.currentFriction * body.friction;
        float t2 = Dot(t, t);
        // Below a limit of 0.01 N there is no grip, and the anchor follows the point.
        if (limit * limit < 0.0001f) {
            pt.anchor = q;
            t = {};
        } else if (t2 > limit * limit) {
            // Beyond the limit the pull is cut to it and the anchor is dragged along. With k =
            // 18000 and an anchor 0.02 m away the spring asks for 360 N; a limit of 180 N leaves
            // it 0.01 m away.
            t = t * (limit / std::sqrt(t2));
            pt.anchor = q + t * (1.0f / k);
            pt.sliding = 1;
        }
        pt.force = pt.force + t;

        if (other) {
            // The opposite reaction is summed over the sub-steps as force times time. The arm uses
            // predicted positions, because the points were placed from those.
            Vec3 impulse = pt.force * -h;
            other->contactImpulse = other->contactImpulse + impulse;
            Vec3 r = {FixedToFloat(WrapSub(pt.worldPosition.x, other->predictedPosition.x)),
                      FixedToFloat(WrapSub(pt.worldPosition.y, other->predictedPosition.y)),
                      FixedToFloat(WrapSub(pt.worldPosition.z, other->predictedPosition.z))};
            other->contactAngularImpulse = other->contactAngularImpulse + Cross(r, impulse);
        }
        // State 1 means the depth is growing, 2 that it has stopped growing; Step sums the forces
        // of points whose state is not 0.
        if (d > previousDepth)
            pt.contactState = 1;
        else if (pt.contactState == 1)
            pt.contactState = 2;
    }
}

void PhysicsObject::Step(float dt, float gravity) {
    float h = dt * 0.05f;
    Vec3 wind = CurrentPhysicsScene.track ? CurrentPhysicsScene.track->Wind() : Vec3{};
    Vec3 air = velocity - wind;
    // Drag is the negative square of the air speed, 100 N at 10 m/s, taken once and held for the
    // whole step.
    Vec3 drag = air * -Length(air);

    for (int k = 0; k < SubSteps; ++k) {
        // The weights run from all previous plane at k = 0 to 5% previous and 95% new at k = 19,
        // so the surface moves smoothly under the body.
        float t = float(SubSteps - k) * 0.05f, u = float(k) * 0.05f;
        // A sleeping body does not move, but its contacts are still worked out, and if touched it
        // gathers the velocity that can wake it.
        if (awake) IntegrateSubStep(*this, h, nullptr);
        for (int i = 0; i < pointCount; ++i) {
            ContactPlane& pl = points[i].plane;
            if (!points[i].contactKind) continue;
            pl.currentPoint = pl.previousPoint * t + pl.newPoint * u;
            pl.currentFriction = t * pl.previousFriction + u * pl.newFriction;
            pl.currentNormal = pl.previousNormal * t + pl.newNormal * u;
        }
        ContactForces(*this, h, k == SubSteps - 1);
        if (awake || touched) {
            forceSum = drag;
            torqueSum = {};
            for (int i = 0; i < pointCount; ++i) {
                const ContactPoint& p = points[i];
                if (!p.contactState) continue;
                forceSum = forceSum + p.force;
                // Anchors are relative to the position at the start of the step, so the offset is
                // removed to get the arm from the moved origin.
                torqueSum = torqueSum + Cross(p.anchor - subStepOffset, p.force);
            }
            Vec3 weight = {0, 0, gravity * mass};
            Vec3 c = MulMat(orientation, centreOfMass);
            forceSum.z += weight.z;
            torqueSum = torqueSum + Cross(c, weight);
            velocity = velocity + forceSum * (h / mass);
            // Takes the torque about the centre of mass. The weight's share cancels, so gravity
            // alone causes no spin, while drag acts as if applied at the body origin.
            angularMomentum = angularMomentum + (torqueSum - Cross(c, forceSum)) * h;
        }
    }
    // The sleep test comes before the move, so a body that falls asleep here keeps its old
    // position and drops the offset.
    if (owner) SleepTest(*this);
    if (awake) Integrate();
}

// Anchors and new plane points are relative to the position, so they shift back as it moves on:
// after 0.1 m along x, an anchor at 0.5 becomes 0.4 and stays at the same place in the world.
void PhysicsObject::Integrate() {
    position = AddFixed(position, RoundVector(subStepOffset));
    for (int i = 0; i < pointCount; ++i) {
        points[i].anchor = points[i].anchor - subStepOffset;
        points[i].plane.newPoint = points[i].plane.newPoint - subStepOffset;
    }
}
