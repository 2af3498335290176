#pragma once
// The physics' view of the loaded track world: gravity and wind of the world
// record, the collision shapes and obstacles of its map squares, and the
// movable lists of those squares for resting bodies.

#include "vehicle/physics_track.h"

#include <cstddef>
#include <memory>
#include <vector>

struct TrackWorld;

class PlacedObject;

// Builds the body of a placed object from the collision hull BuildPlacedObject
// gave it, resting at its placed pose: points and triangles from the hull,
// stiffness, friction, damping and density from its library entry, colliding
// when the entry's physics byte is 2, asleep, owned by the object. The
// body's arrays are reused when they already have the hull's sizes, so that
// rebuilding a knocked object allocates nothing. False, with the body's
// arrays freed, when the object has no hull or the hull gives no mass.
bool BuildPlacedBody(const TrackWorld* world, PlacedObject& object, PhysicsObject& body);

class WorldPhysicsTrack : public PhysicsTrack {
public:
    explicit WorldPhysicsTrack(TrackWorld* world);
    ~WorldPhysicsTrack() override;

    // One body for every movable object of the world's grid (the loader's
    // BuildObjectGrid chose them and registered them at their placed
    // positions), owned by this track; an object whose body cannot be built
    // is taken out of the squares and loses its hull. Returns how many bodies
    // there are. Call it before the first step and again after the grid was
    // rebuilt, with no body of the old list left in the active set.
    int BuildMovableBodies();
    // Forgets every body (none of them may be in the active set): the world's
    // objects are about to change under them. Until BuildMovableBodies runs
    // again the track has no movable bodies.
    void DropMovableBodies();
    // Bodies owned by the caller instead, in their fixed order; a body's
    // owner is its object. Called once the grid holds them (BuildObjectGrid),
    // not in the step: sizes the tables the step then uses without
    // allocating.
    void SetMovableBodies(PhysicsObject* const* bodies, int count);

    float Gravity() const override;
    Vec3 Wind() const override;
    int CollectShapes(int32_t x, int32_t y, int32_t r, const TrackObject** shapes,
                      int max) const override;
    bool ShapeTouchesCircle(const TrackObject* shape, int32_t x, int32_t y,
                            int32_t r) const override;
    void ShapeSegmentTest(const TrackObject* shape, const FixedVector& p, const FixedVector& d,
                          ContactHit& hit, int* bump) const override;
    bool ShapeClearOfPoints(const TrackObject* shape, const PointsBox& box) const override;
    int CollectObstacles(int32_t x, int32_t y, int32_t r, PhysicsObstacle* out,
                         int max) const override;
    int CollectRestingBodies(int32_t x, int32_t y, int32_t r, PhysicsObject** out,
                             int max) const override;
    void LinkResting(PhysicsObject& body) override;
    void UnlinkResting(PhysicsObject& body) override;
    int MovableCount() const override { return int(bodies_.size()); }
    PhysicsObject* MovableBody(int index) const override { return bodies_[std::size_t(index)]; }
    // Puts a body this track built back at its object's placed pose, at rest,
    // and links it there; a body given by SetMovableBodies is left alone.
    void RebuildMovable(int index) override;

private:
    struct Link {
        int32_t x = 0, y = 0; ///< where the body was linked, 16.16
        float radius = 0;
        bool linked = false;
    };
    int BodyIndex(const PhysicsObject& body) const;

    TrackWorld* world_;
    std::vector<PhysicsObject*> bodies_; ///< null while an object has no body
    std::vector<Link> links_;
    // Per movable index: the object and the body this track built for it
    // (none for bodies given by SetMovableBodies).
    std::vector<PlacedObject*> placed_;
    std::vector<std::unique_ptr<PhysicsObject>> owned_;
};
