/*
 * Finds, for one body per call, where the segments from its centre to its contact points enter the
 * track, the ground plane or other hulls, and turns the best hit of each point into a contact
 * plane. CollisionPass drives the rest: every test competes for the same hit record by raising its
 * fraction, and FinishCollisions reads the winners once at the end. The tests only raise that
 * fraction, so the records must be cleared before a pass. They also need the predicted pose and
 * the points' world positions to be up to date.
 */
#include "vehicle/collision.h"

#include "vehicle/physics_set.h"
#include "vehicle/physics_track.h"
#include "world/track_materials.h"

namespace {

// Bounds the array on the stack in CollisionPass; its size is passed to CollectShapes as the
// limit.
constexpr int MaxShapes = 64;

// Widened before subtracting, because two far-apart 32-bit coordinates can differ by more than 32
// bits hold.
int64_t Diff(int32_t a, int32_t b) {
    return int64_t(a) - int64_t(b);
}

bool IsWallSurface(int surface) {
    return surface == 6 || surface == 10 || surface == 11;
}

} // namespace

// Each flag bit stands for one side of a's box that b's centre lies beyond, and any point of b
// inside that side clears it. With a front bound of 2, a centre at y = 3 sets bit 1 and a corner
// at y = 1.8 clears it. A bit left at the end means a gap; a point exactly on the bound clears
// nothing.
bool ObjectsOverlap(const PhysicsObject& a, const PhysicsObject& b) {
    const Matrix3& m = a.predictedOrientation;
    Vec3 ax = {m.m[0][0], m.m[1][0], m.m[2][0]};
    Vec3 ay = {m.m[0][1], m.m[1][1], m.m[2][1]};
    auto project = [&](const FixedVector& p, float& x, float& y) {
        Vec3 d = {FixedToFloat(Diff(p.x, a.predictedPosition.x)),
                  FixedToFloat(Diff(p.y, a.predictedPosition.y)),
                  FixedToFloat(Diff(p.z, a.predictedPosition.z))};
        x = Dot(d, ax);
        y = Dot(d, ay);
    };
    float x, y;
    project(b.predictedPosition, x, y);
    int flags = (y > a.bounds[0] ? 1 : 0) | (y < a.bounds[1] ? 2 : 0) | (x > a.bounds[2] ? 4 : 0) |
                (x < a.bounds[3] ? 8 : 0);
    for (int i = 0; flags && i < b.pointCount; ++i) {
        project(b.points[i].worldPosition, x, y);
        if (y < a.bounds[0]) flags &= ~1;
        if (y > a.bounds[1]) flags &= ~2;
        if (x < a.bounds[2]) flags &= ~4;
        if (x > a.bounds[3]) flags &= ~8;
    }
    return flags == 0;
}

void SegmentHitsHull(PhysicsObject& owner, const FixedVector& p, const FixedVector& d,
                     ContactHit& hit) {
    PlaceHullNormals(owner);
    for (int t = 0; t < owner.triangleCount; ++t) {
        const PhysicsTriangle& tri = owner.triangles[t];
        FixedVector n = {ToFixed(tri.worldNormal.x), ToFixed(tri.worldNormal.y),
                         ToFixed(tri.worldNormal.z)};
        int64_t b = (int64_t(d.x) * n.x + int64_t(d.y) * n.y + int64_t(d.z) * n.z) >> 16;
        // A segment that runs along the face or out through it cannot enter from the front. The
        // margin of 64 (about 0.001) also keeps the divisor below away from zero.
        if (b >= -64) continue;
        const FixedVector& c0 = tri.corners[0]->worldPosition;
        int64_t v = (Diff(p.x, c0.x) * n.x + Diff(p.y, c0.y) * n.y + Diff(p.z, c0.z) * n.z) >> 16;
        // v is the signed distance of p from the face's plane and v - b that of the segment's
        // start, so p must be behind the plane and the start in front.
        if (v >= 0 || b >= v) continue;
        // The fraction counts back from p: with b = -2 and v = -0.5 it is 16384, a quarter, and
        // the crossing is p - d / 4. As b < v < 0, it stays below 65536.
        int64_t w = (v * 65536) / b;
        if (w <= hit.fraction) continue;
        int64_t x[3] = {p.x - ((w * d.x) >> 16), p.y - ((w * d.y) >> 16), p.z - ((w * d.z) >> 16)};
        bool inside = true;
        // The crossing must lie on the inner side of all three edges, with the corners
        // counterclockwise as seen from the normal's side. Only the sign counts, so the products
        // stay unshifted, and the three factors together can exceed 64 bits.
        for (int e = 0; e < 3 && inside; ++e) {
            const FixedVector& s = tri.corners[e]->worldPosition;
            const FixedVector& f = tri.corners[(e + 1) % 3]->worldPosition;
            __int128 ex = Diff(f.x, s.x), ey = Diff(f.y, s.y), ez = Diff(f.z, s.z);
            __int128 rx = x[0] - s.x, ry = x[1] - s.y, rz = x[2] - s.z;
            __int128 side =
                (ey * rz - ez * ry) * n.x + (ez * rx - ex * rz) * n.y + (ex * ry - ey * rx) * n.z;
            // On an edge counts as inside: an edge shared by two triangles
            // of a closed hull must not let a segment through.
            inside = side >= 0;
        }
        if (!inside) continue;
        hit.normal = tri.worldNormal;
        hit.point = {int32_t(x[0]), int32_t(x[1]), int32_t(x[2])};
        hit.material = nullptr;
        hit.object = &owner;
        hit.fraction = int32_t(w);
    }
}

// Needs the point below the plane and the centre above it. With p.z = -0.125 and d.z = -0.5 the
// fraction is 16384. The hit point is straight above p, not where the slanted segment crosses.
void GroundContact(ContactPoint& point) {
    const FixedVector& d = point.centreToPoint;
    const FixedVector& p = point.worldPosition;
    if (!(d.z < -64 && p.z < 0 && d.z < p.z)) return;
    int64_t w = int64_t(p.z) * 65536 / d.z;
    if (w <= point.hit.fraction) return;
    point.hit.normal = {0, 0, 1};
    point.hit.point = {p.x, p.y, 0};
    point.hit.material = nullptr;
    point.hit.object = nullptr;
    point.hit.fraction = int32_t(w);
}

// The lowest height covers both ends of each segment, the point and its body's centre. Without
// points the box stays inverted, each low above its high.
PointsBox BoxOfPoints(const ContactPoint* points, int count) {
    PointsBox box{INT32_MAX, INT32_MIN, INT32_MAX, INT32_MIN, INFINITY, std::max(count, 0)};
    for (int i = 0; i < count; ++i) {
        const FixedVector& p = points[i].worldPosition;
        box.lowX = std::min(box.lowX, p.x), box.highX = std::max(box.highX, p.x);
        box.lowY = std::min(box.lowY, p.y), box.highY = std::max(box.highY, p.y);
        double height = p.z;
        box.lowest = std::min(box.lowest, std::min(height, height - points[i].centreToPoint.z));
    }
    return box;
}

// The three selectors switch the test on by region: points above the centre of mass, then lower
// points ahead of the body's origin, then the remaining ones.
void PhysicsObject::CollideShape(const TrackObject* shape, int high, int positiveY, int rest) {
    const PhysicsTrack* track = CurrentPhysicsScene.track;
    if (!track) return;
    if (track->ShapeClearOfPoints(shape,
                                  pointsBoxKept ? pointsBox : BoxOfPoints(points, pointCount)))
        return;
    for (int i = 0; i < pointCount; ++i) {
        ContactPoint& p = points[i];
        int selector = p.bodyPosition.z > centreOfMass.z ? high
                       : p.bodyPosition.y > 0            ? positiveY
                                                         : rest;
        if (selector)
            track->ShapeSegmentTest(shape, p.worldPosition, p.centreToPoint, p.hit, nullptr);
    }
}

// The offset runs from this body to the other, so only points on the side facing it are tested.
// Hits go to this body's points alone; the other's points need a pass of their own.
void PhysicsObject::CollideObject(PhysicsObject* other, const FixedVector& offset) {
    for (int i = 0; i < pointCount; ++i) {
        ContactPoint& p = points[i];
        const FixedVector& c = p.centreToPoint;
        int64_t towards =
            (int64_t(offset.x) * c.x + int64_t(offset.y) * c.y + int64_t(offset.z) * c.z) >> 16;
        if (towards > 0) SegmentHitsHull(*other, p.worldPosition, c, p.hit);
    }
}

void PhysicsObject::CollideGround() {
    for (int i = 0; i < pointCount; ++i) GroundContact(points[i]);
}

void PhysicsObject::FinishCollisions() {
    int wallHits = 0;
    const PhysicsRaceHooks& hooks = CurrentPhysicsScene.hooks;
    for (int i = 0; i < pointCount; ++i) {
        ContactPoint& p = points[i];
        if (p.hit.fraction < 1) {
            p.contactKind = 0;
            continue;
        }
        ContactPlane& pl = p.plane;
        // contactKind still holds the last pass's result here, so a continuing contact moves its
        // old plane to previous before the new one is written.
        if (p.contactKind) {
            pl.previousPoint = pl.newPoint;
            pl.previousNormal = pl.newNormal;
        }
        pl.newPoint = {FixedToFloat(Diff(p.hit.point.x, position.x)),
                       FixedToFloat(Diff(p.hit.point.y, position.y)),
                       FixedToFloat(Diff(p.hit.point.z, position.z))};
        pl.newNormal = p.hit.normal;
        // A fresh contact has no earlier plane; starting both alike keeps stale values from
        // looking like movement.
        if (!p.contactKind) {
            pl.previousPoint = pl.newPoint;
            pl.previousNormal = pl.newNormal;
        }
        pl.previousFriction = pl.newFriction;
        pl.newFriction = 1.0f;

        PhysicsObject* other = p.hit.object;
        // A hull hit between two sleeping bodies falls through to the last branch: it still makes
        // a contact but marks neither as touched.
        if (other && (awake || other->awake)) {
            if (collides) touched = 1;
            if (other->collides) {
                // Runs for each touching point, so the hook can be called several times in one
                // pass.
                if (ProcessedCar && other->Kind() == 1 && hooks.carTouched)
                    hooks.carTouched(*ProcessedCar, *other);
                other->touched = 1;
            }
            p.contactKind = 1;
        } else if (p.hit.material) {
            // Gives kind 2 when the material's lowest flag bit is set, else 1.
            p.contactKind = uint8_t((p.hit.material->flags & 1) + 1);
            if (IsWallSurface(p.hit.material->surfaceType)) ++wallHits;
        } else {
            p.contactKind = 1;
        }
    }
    if (wallHits > 2 && hooks.wallHits) hooks.wallHits(*this);
}

void CollisionPass(PhysicsObject& body, float dt) {
    if (!body.solid) return;
    PhysicsScene& scene = CurrentPhysicsScene;
    if (!scene.track) {
        body.CollideGround();
        body.FinishCollisions();
        return;
    }
    int32_t r = ToFixed(body.radius);
    const TrackObject* shapes[MaxShapes];
    int count = scene.track->CollectShapes(body.predictedPosition.x, body.predictedPosition.y, r,
                                           shapes, MaxShapes);
    // The plane stands in only when no shape was collected; shapes rejected by the circle test
    // below do not bring it back.
    if (count == 0) body.CollideGround();
    // The points do not move during the pass, so one box serves every shape. The flag is dropped
    // after the loop so that a later CollideShape call builds its own.
    if (count > 0) body.pointsBox = BoxOfPoints(body.points, body.pointCount);
    body.pointsBoxKept = count > 0;
    for (int i = 0; i < count; ++i) {
        if (!scene.track->ShapeTouchesCircle(shapes[i], body.predictedPosition.x,
                                             body.predictedPosition.y, r))
            continue;
        body.CollideShape(shapes[i], 1, 1, 1);
    }
    body.pointsBoxKept = 0;
    PhysicsSet* set = ActivePhysicsSet;
    if (!PhysicsCatchUp && set) {
        for (int i = 0; i < set->count; ++i) {
            PhysicsObject* other = set->members[i];
            if (other == &body || !other->solid || !(body.awake || other->awake)) continue;
            FixedVector offset = {WrapSub(other->predictedPosition.x, body.predictedPosition.x),
                                  WrapSub(other->predictedPosition.y, body.predictedPosition.y),
                                  WrapSub(other->predictedPosition.z, body.predictedPosition.z)};
            if (!PairInReach(body, *other)) continue;
            // Either box may show a gap the other misses when the bodies are turned, so both
            // directions must overlap.
            if (ObjectsOverlap(*other, body) && ObjectsOverlap(body, *other))
                body.CollideObject(other, offset);
        }
    }
    body.FinishCollisions();
}
