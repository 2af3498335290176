/*
 * Answers the physics step's questions about the map squares and builds the bodies of movable
 * objects from their hulls. The shape and obstacle collectors share one walk over the squares and
 * drop repeats themselves, while resting bodies are found through the grid's node lists. Four
 * tables run in parallel by movable index: body, link record, placed object and owned storage. A
 * link record keeps the position and radius a body was registered with, because removal must name
 * the same values after the body has moved. BuildMovableBodies or SetMovableBodies must fill the
 * tables before linking or rebuilding has any effect.
 */
#include "vehicle/physics_world_track.h"

#include "render/model/object_hull.h"
#include "vehicle/physics_object.h"
#include "world/map_squares.h"
#include "world/track_object.h"
#include "world/track_world.h"
#include "world/world_queries.h"

#include <algorithm>
#include <cmath>

namespace {

// Whether a 16.16 range overlaps another with room to spare.
bool StrictOverlap(int64_t aLow, int64_t aHigh, int64_t bLow, int64_t bHigh) {
    // Ranges that only share an edge do not count: 0 to 10 against 10 to 20 fails on 10 < 10.
    return aLow < bHigh && bLow < aHigh;
}

template <typename T, typename U> bool Holds(const T* list, int count, const U* item) {
    for (int i = 0; i < count; ++i)
        if (list[i] == item) return true;
    return false;
}

// The square box of a query circle, 16.16.
struct SquareBox {
    // 64-bit, since a position plus a radius can leave the 32-bit range: 32000 + 1000 units in
    // 16.16 is past the limit of 32768.
    int64_t lowX, highX, lowY, highY;
};

// Hands visit every entry of the map squares that the circle (x, y, r) reaches,
// square by square, as entries (a square list of the world) lists them; an
// object in several squares comes once per square. visit returns false to
// stop the walk.
template <typename Entries, typename Visit>
void WalkSquareEntries(const TrackWorld* world, int32_t x, int32_t y, int32_t r, Entries entries,
                       Visit visit) {
    int x0, x1, y0, y1;
    if (!WorldSquareRange(world, x0, x1, y0, y1, x, y, r)) return;
    const SquareBox box = {int64_t(x) - r, int64_t(x) + r, int64_t(y) - r, int64_t(y) + r};
    for (int j = y0; j <= y1; ++j)
        for (int i = x0; i <= x1; ++i) {
            int count;
            // Squares are numbered row by row, so row j, column i is j * MapSquareColumns + i;
            // entries also sets count for the loop below.
            const TrackObject* const* list = entries(world, j * MapSquareColumns + i, count);
            for (int k = 0; k < count; ++k)
                if (!visit(list[k], box)) return;
        }
}

} // namespace

bool BuildPlacedBody(const TrackWorld* world, PlacedObject& object, PhysicsObject& body) {
    const PhysicsHull* hull = object.hull.get();
    // The sign is tested before the cast, as a negative index would turn into a huge unsigned one.
    const Duplicator* entry =
        world && object.duplicator >= 0 && size_t(object.duplicator) < world->duplicators.size()
            ? &world->duplicators[size_t(object.duplicator)]
            : nullptr;
    bool usable = entry && entry->physics != 0 && hull && !hull->points.empty();
    int pointCount = usable ? int(hull->points.size()) : 0;
    int triangleCount = usable ? int(hull->faces.size()) : 0;
    // Every corner is checked against the point count before any triangle is set, so a bad hull is
    // refused before the body is touched. Without a usable hull the triangle count is 0 and the
    // null hull is never read.
    for (int k = 0; usable && k < triangleCount; ++k)
        for (int corner : hull->faces[size_t(k)].corner)
            usable = usable && corner >= 0 && corner < pointCount;
    if (!usable) {
        FreeContactPointLists(body);
        return false;
    }
    if (body.pointCount != pointCount || body.triangleCount != triangleCount)
        AllocateContactPoints(body, pointCount, triangleCount);
    InitPhysicsObject(body, entry->physics == 2, 0, &object);
    for (int i = 0; i < pointCount; ++i) {
        // The arrays may be reused from an earlier build, so each point is blanked first;
        // otherwise contact state from before a rebuild would survive.
        body.points[i] = ContactPoint{};
        body.points[i].bodyPosition = hull->points[size_t(i)];
    }
    // The builder's corner order, turned where it disagrees with its normal.
    for (int k = 0; k < triangleCount; ++k) {
        const HullFace& face = hull->faces[size_t(k)];
        SetHullTriangle(body, k, face.corner[0], face.corner[1], face.corner[2]);
        // A negative dot product means the two normals oppose each other; swapping the last two
        // corners reverses the winding. A product of 0 keeps the first order.
        Vec3 normal = {face.normal[0], face.normal[1], face.normal[2]};
        if (Dot(body.triangles[k].bodyNormal, normal) < 0)
            SetHullTriangle(body, k, face.corner[0], face.corner[2], face.corner[1]);
    }
    body.stiffness = entry->stiffness;
    body.friction = entry->friction;
    body.damping = entry->damping;
    UpdateObjectBounds(body);
    ComputeHullMassProperties(body, entry->density);
    // A flat or otherwise degenerate hull can yield zero, infinite or NaN values. The test below
    // is written as !(mass > 0) so that it refuses a NaN mass as well as zero and negative ones.
    bool finite = std::isfinite(body.mass);
    for (const auto& row : body.inverseInertia.m)
        for (float v : row) finite = finite && std::isfinite(v);
    if (!finite || !(body.mass > 0)) {
        FreeContactPointLists(body);
        return false;
    }
    // The radius the grid registered the object with.
    body.radius = PlacedHullRadius(*hull);
    Matrix3 tilt = RotationMatrix2(object.angle2, object.angle3);
    MulMatrix3(RotationMatrixZ(object.heading), tilt, body.orientation);
    // x and y are already 16.16; only the height has to be converted.
    body.position = {object.x, object.y, ToFixed(object.height)};
    ResetPhysicsObject(body);
    SetPredictedPose(body);
    return true;
}

WorldPhysicsTrack::WorldPhysicsTrack(TrackWorld* world) : world_(world) {}

WorldPhysicsTrack::~WorldPhysicsTrack() = default;

int WorldPhysicsTrack::BuildMovableBodies() {
    // A copy of the list, so the loop does not depend on grid.movable staying unchanged while
    // objects are taken out of the squares.
    const std::vector<TrackObject*> objects = world_->grid.movable;
    size_t count = objects.size();
    bodies_.assign(count, nullptr);
    links_.assign(count, Link{});
    placed_.assign(count, nullptr);
    // Clearing before resizing destroys the old bodies here, so any pointer to one of them is dead
    // from this point on.
    owned_.clear();
    owned_.resize(count);
    int built = 0;
    for (size_t i = 0; i < count; ++i) {
        auto* object = static_cast<PlacedObject*>(objects[i]);
        placed_[i] = object;
        owned_[i] = std::make_unique<PhysicsObject>();
        PhysicsObject& body = *owned_[i];
        // A failed object keeps its index with a null body, so the tables stay aligned. Its hull
        // goes only after the removal, which needs the hull for the radius; without a hull a later
        // RebuildMovable fails as well.
        if (!BuildPlacedBody(world_, *object, body)) {
            // Registered by the grid, but without a body it stays out of play.
            if (object->hull)
                RemoveFromMapSquares(
                    world_, {object, object->x, object->y, PlacedHullRadius(*object->hull)});
            object->hull.reset();
            continue;
        }
        bodies_[i] = &body;
        // Nothing is added to the squares here because the grid has already registered the object;
        // the record only notes where, for a later removal.
        links_[i] = {body.position.x, body.position.y, body.radius, true};
        ++built;
    }
    return built;
}

void WorldPhysicsTrack::DropMovableBodies() {
    bodies_.clear();
    links_.clear();
    placed_.clear();
    owned_.clear();
}

void WorldPhysicsTrack::SetMovableBodies(PhysicsObject* const* bodies, int count) {
    bodies_.assign(bodies, bodies + count);
    links_.assign(size_t(count), Link{});
    // Null placed objects make RebuildMovable return early for bodies the caller owns.
    placed_.assign(size_t(count), nullptr);
    owned_.clear();
    owned_.resize(size_t(count));
    // The grid registered the kept ones at their bodies' start positions.
    const std::vector<TrackObject*>& kept = world_->grid.movable;
    // Every body given must be non-null, as its owner is read. A body whose owner the grid did not
    // keep stays unlinked, so its first LinkResting adds it without removing anything.
    for (size_t i = 0; i < bodies_.size(); ++i) {
        const PhysicsObject* body = bodies_[i];
        for (const TrackObject* object : kept)
            if (body->owner == object)
                links_[i] = {body->position.x, body->position.y, body->radius, true};
    }
}

float WorldPhysicsTrack::Gravity() const {
    return world_->gravity;
}

Vec3 WorldPhysicsTrack::Wind() const {
    return {world_->windX, world_->windY, 0};
}

int WorldPhysicsTrack::CollectShapes(int32_t x, int32_t y, int32_t r, const TrackObject** shapes,
                                     int max) const {
    int n = 0;
    WalkSquareEntries(
        world_, x, y, r, SquareBoundsEntries, [&](const TrackObject* o, const SquareBox& box) {
            // rect holds low x, high x, low y, high y. Misses and repeats are passed over before
            // the limit is tested, so a full list ends the walk only when a further distinct shape
            // turns up.
            if (!StrictOverlap(o->rect[0], o->rect[1], box.lowX, box.highX) ||
                !StrictOverlap(o->rect[2], o->rect[3], box.lowY, box.highY) || Holds(shapes, n, o))
                return true;
            if (n == max) return false;
            shapes[n++] = o;
            return true;
        });
    return n;
}

bool WorldPhysicsTrack::ShapeTouchesCircle(const TrackObject* shape, int32_t x, int32_t y,
                                           int32_t r) const {
    // The world's shape queries are not const; they change nothing.
    return const_cast<TrackObject*>(shape)->ContainsPoint(x, y, r);
}

void WorldPhysicsTrack::ShapeSegmentTest(const TrackObject* shape, const FixedVector& p,
                                         const FixedVector& d, ContactHit& hit, int* bump) const {
    // The surfaces read only the fraction of the record they fill.
    SurfaceHit s;
    // Starting from the caller's fraction means that a surface replaces the hit only with a
    // strictly larger one; on a tie the earlier hit stays.
    s.fraction = hit.fraction;
    const_cast<TrackObject*>(shape)->SurfaceQuery(p, d, &s, bump);
    if (s.fraction <= hit.fraction) return;
    hit.point = s.point;
    hit.normal = {s.normal[0], s.normal[1], s.normal[2]};
    hit.material = s.material;
    // The track itself was hit, so a body left by an earlier hit is cleared; the tyre code pushes
    // back on whatever object stands here.
    hit.object = nullptr;
    hit.fraction = s.fraction;
    hit.spare = s.spare;
}

bool WorldPhysicsTrack::ShapeClearOfPoints(const TrackObject* shape, const PointsBox& box) const {
    // False only means "not known to be clear", and the caller must then run the full segment
    // tests. Only curved surfaces can give a better answer.
    if (box.count <= 0 || shape->TypeCode() != ObjectCurvedSurface) return false;
    return static_cast<const CurvedSurfaceObject*>(shape)->PassesAbove(
        box.lowX, box.highX, box.lowY, box.highY, box.lowest / 65536.0);
}

int WorldPhysicsTrack::CollectObstacles(int32_t x, int32_t y, int32_t r, PhysicsObstacle* out,
                                        int max) const {
    int n = 0;
    WalkSquareEntries(
        world_, x, y, r, SquareObstacleEntries, [&](const TrackObject* o, const SquareBox& box) {
            // 65536 / 100 is 655.36, cut to 655, so the reach falls slightly short: 100 cm gives
            // 65500 instead of 65536.
            int64_t reach = int64_t(o->obstacleRadius) * 655; // centimetres to 16.16
            if (!StrictOverlap(int64_t(o->x) - reach, int64_t(o->x) + reach, box.lowX, box.highX) ||
                !StrictOverlap(int64_t(o->y) - reach, int64_t(o->y) + reach, box.lowY, box.highY))
                return true;
            // The output keeps no object pointer, so repeats are recognised by value; two objects
            // with equal position and radius count as one.
            for (int m = 0; m < n; ++m)
                if (out[m].x == o->x && out[m].y == o->y && out[m].radiusCm == o->obstacleRadius)
                    return true;
            if (n == max) return false;
            out[n++] = {o->x, o->y, o->obstacleRadius};
            return true;
        });
    return n;
}

int WorldPhysicsTrack::CollectRestingBodies(int32_t x, int32_t y, int32_t r, PhysicsObject** out,
                                            int max) const {
    int x0, x1, y0, y1, n = 0;
    // There is no box test after this: a body is returned when it is linked in a covered square,
    // even if the circle itself does not reach it.
    if (bodies_.empty() || !WorldSquareRange(world_, x0, x1, y0, y1, x, y, r)) return 0;
    const MapSquareGrid& g = world_->grid;
    for (int j = y0; j <= y1; ++j)
        for (int i = x0; i <= x1; ++i)
            for (int32_t node = g.heads[j * MapSquareColumns + i]; node >= 0;
                 node = g.pool[size_t(node)].next) {
                const TrackObject* object = g.pool[size_t(node)].object;
                for (PhysicsObject* body : bodies_) {
                    // An object linked in several squares is met once per square, hence the check
                    // for bodies already collected.
                    if (!body || body->owner != object || Holds(out, n, body)) continue;
                    if (n == max) return n;
                    out[n++] = body;
                }
            }
    return n;
}

int WorldPhysicsTrack::BodyIndex(const PhysicsObject& body) const {
    for (size_t i = 0; i < bodies_.size(); ++i)
        if (bodies_[i] == &body) return int(i);
    return -1;
}

void WorldPhysicsTrack::LinkResting(PhysicsObject& body) {
    int i = BodyIndex(body);
    if (i < 0 || !body.owner) return;
    Link& link = links_[size_t(i)];
    // A stale link is removed first, with the recorded values, or the object would stay listed in
    // the squares it has left.
    if (link.linked) RemoveFromMapSquares(world_, {body.owner, link.x, link.y, link.radius});
    link = {body.position.x, body.position.y, body.radius, true};
    AddToMapSquares(world_, {body.owner, link.x, link.y, link.radius});
}

void WorldPhysicsTrack::UnlinkResting(PhysicsObject& body) {
    int i = BodyIndex(body);
    if (i < 0 || !body.owner || !links_[size_t(i)].linked) return;
    Link& link = links_[size_t(i)];
    // The body may have moved since it was linked, so the record and not its current position
    // tells which squares to clear. A second call returns early.
    RemoveFromMapSquares(world_, {body.owner, link.x, link.y, link.radius});
    link.linked = false;
}

void WorldPhysicsTrack::RebuildMovable(int index) {
    if (index < 0 || size_t(index) >= placed_.size() || !placed_[size_t(index)]) return;
    PlacedObject& object = *placed_[size_t(index)];
    // Both tables were filled together by BuildMovableBodies, so a non-null placed object has an
    // owned body. It is rebuilt in place, and its address stays the same.
    PhysicsObject& body = *owned_[size_t(index)];
    Link& link = links_[size_t(index)];
    if (link.linked) {
        RemoveFromMapSquares(world_, {&object, link.x, link.y, link.radius});
        link.linked = false;
    }
    // The hull depends only on the library entry: the body is posed again
    // from the one the grid built.
    if (!BuildPlacedBody(world_, object, body)) {
        // The object has already been unlinked, so after a failed build it is neither in the
        // squares nor in the body list.
        bodies_[size_t(index)] = nullptr;
        return;
    }
    bodies_[size_t(index)] = &body;
    link = {body.position.x, body.position.y, body.radius, true};
    AddToMapSquares(world_, {&object, link.x, link.y, link.radius});
}
