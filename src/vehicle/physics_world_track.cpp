#include "vehicle/physics_world_track.h"

#include "vehicle/physics_object.h"
#include "world/map_squares.h"
#include "world/track_object.h"
#include "world/track_world.h"
#include "world/world_queries.h"

namespace {

// Whether a 16.16 range overlaps another with room to spare.
bool StrictOverlap(int64_t aLow, int64_t aHigh, int64_t bLow, int64_t bHigh) {
    return aLow < bHigh && bLow < aHigh;
}

template <typename T, typename U> bool Holds(const T* list, int count, const U* item) {
    for (int i = 0; i < count; ++i)
        if (list[i] == item) return true;
    return false;
}

} // namespace

void WorldPhysicsTrack::SetMovableBodies(PhysicsObject* const* bodies, int count) {
    bodies_.assign(bodies, bodies + count);
    links_.assign(size_t(count), Link{});
    // The grid registered the kept ones at their bodies' start positions.
    const std::vector<TrackObject*>& kept = world_->grid.movable;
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
    int x0, x1, y0, y1, n = 0;
    if (!WorldSquareRange(world_, x0, x1, y0, y1, x, y, r)) return 0;
    int64_t lowX = int64_t(x) - r, highX = int64_t(x) + r;
    int64_t lowY = int64_t(y) - r, highY = int64_t(y) + r;
    for (int j = y0; j <= y1; ++j)
        for (int i = x0; i <= x1; ++i) {
            int count;
            const TrackObject* const* list =
                SquareBoundsEntries(world_, j * MapSquareColumns + i, count);
            for (int k = 0; k < count; ++k) {
                const TrackObject* o = list[k];
                if (!StrictOverlap(o->rect[0], o->rect[1], lowX, highX) ||
                    !StrictOverlap(o->rect[2], o->rect[3], lowY, highY) || Holds(shapes, n, o))
                    continue;
                if (n == max) return n;
                shapes[n++] = o;
            }
        }
    return n;
}

bool WorldPhysicsTrack::ShapeTouchesCircle(const TrackObject* shape, int32_t x, int32_t y,
                                           int32_t r) const {
    // The world's shape queries are not const; they change nothing.
    return const_cast<TrackObject*>(shape)->ContainsPoint(x, y, r);
}

void WorldPhysicsTrack::ShapeSegmentTest(const TrackObject* shape, const FixedVector& p,
                                         const FixedVector& d, ContactHit& hit) const {
    SurfaceHit s;
    s.position = p;
    s.centreToPoint = d;
    s.fraction = hit.fraction;
    const_cast<TrackObject*>(shape)->SurfaceQuery(p, d, &s, nullptr);
    if (s.fraction <= hit.fraction) return;
    hit.point = s.point;
    hit.normal = {s.normal[0], s.normal[1], s.normal[2]};
    hit.material = s.material;
    hit.object = nullptr;
    hit.fraction = s.fraction;
    hit.spare = s.spare;
}

int WorldPhysicsTrack::CollectObstacles(int32_t x, int32_t y, int32_t r, PhysicsObstacle* out,
                                        int max) const {
    int x0, x1, y0, y1, n = 0;
    if (!WorldSquareRange(world_, x0, x1, y0, y1, x, y, r)) return 0;
    int64_t lowX = int64_t(x) - r, highX = int64_t(x) + r;
    int64_t lowY = int64_t(y) - r, highY = int64_t(y) + r;
    for (int j = y0; j <= y1; ++j)
        for (int i = x0; i <= x1; ++i) {
            int count;
            const TrackObject* const* list =
                SquareObstacleEntries(world_, j * MapSquareColumns + i, count);
            for (int k = 0; k < count; ++k) {
                const TrackObject* o = list[k];
                int64_t reach = int64_t(o->obstacleRadius) * 655; // centimetres to 16.16
                if (!StrictOverlap(int64_t(o->x) - reach, int64_t(o->x) + reach, lowX, highX) ||
                    !StrictOverlap(int64_t(o->y) - reach, int64_t(o->y) + reach, lowY, highY))
                    continue;
                bool seen = false;
                for (int m = 0; m < n && !seen; ++m)
                    seen = out[m].x == o->x && out[m].y == o->y &&
                           out[m].radiusCm == o->obstacleRadius;
                if (seen) continue;
                if (n == max) return n;
                out[n++] = {o->x, o->y, o->obstacleRadius};
            }
        }
    return n;
}

int WorldPhysicsTrack::CollectRestingBodies(int32_t x, int32_t y, int32_t r, PhysicsObject** out,
                                            int max) const {
    int x0, x1, y0, y1, n = 0;
    if (bodies_.empty() || !WorldSquareRange(world_, x0, x1, y0, y1, x, y, r)) return 0;
    const MapSquareGrid& g = world_->grid;
    for (int j = y0; j <= y1; ++j)
        for (int i = x0; i <= x1; ++i)
            for (int32_t node = g.heads[j * MapSquareColumns + i]; node >= 0;
                 node = g.pool[size_t(node)].next) {
                const TrackObject* object = g.pool[size_t(node)].object;
                for (PhysicsObject* body : bodies_) {
                    if (body->owner != object || Holds(out, n, body)) continue;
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
    if (link.linked) RemoveFromMapSquares(world_, {body.owner, link.x, link.y, link.radius});
    link = {body.position.x, body.position.y, body.radius, true};
    AddToMapSquares(world_, {body.owner, link.x, link.y, link.radius});
}

void WorldPhysicsTrack::UnlinkResting(PhysicsObject& body) {
    int i = BodyIndex(body);
    if (i < 0 || !body.owner || !links_[size_t(i)].linked) return;
    Link& link = links_[size_t(i)];
    RemoveFromMapSquares(world_, {body.owner, link.x, link.y, link.radius});
    link.linked = false;
}

void WorldPhysicsTrack::RebuildMovable(int) {}
