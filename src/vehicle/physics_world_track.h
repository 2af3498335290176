#pragma once
// The physics' view of the loaded track world: gravity and wind of the world
// record, the collision shapes and obstacles of its map squares, and the
// movable lists of those squares for resting bodies.

#include "vehicle/physics_track.h"

#include <cstddef>
#include <vector>

struct TrackWorld;

class WorldPhysicsTrack : public PhysicsTrack {
public:
    explicit WorldPhysicsTrack(TrackWorld* world) : world_(world) {}

    // The bodies of the track's movable objects in their fixed order; a body's
    // owner is its object. Called once the race start has built them and the
    // grid holds them (BuildObjectGrid), not in the step: sizes the tables the
    // step then uses without allocating.
    void SetMovableBodies(PhysicsObject* const* bodies, int count);

    float Gravity() const override;
    Vec3 Wind() const override;
    int CollectShapes(int32_t x, int32_t y, int32_t r, const TrackObject** shapes,
                      int max) const override;
    bool ShapeTouchesCircle(const TrackObject* shape, int32_t x, int32_t y,
                            int32_t r) const override;
    void ShapeSegmentTest(const TrackObject* shape, const FixedVector& p, const FixedVector& d,
                          ContactHit& hit) const override;
    int CollectObstacles(int32_t x, int32_t y, int32_t r, PhysicsObstacle* out,
                         int max) const override;
    int CollectRestingBodies(int32_t x, int32_t y, int32_t r, PhysicsObject** out,
                             int max) const override;
    void LinkResting(PhysicsObject& body) override;
    void UnlinkResting(PhysicsObject& body) override;
    int MovableCount() const override { return int(bodies_.size()); }
    PhysicsObject* MovableBody(int index) const override { return bodies_[std::size_t(index)]; }
    // The world cannot yet free and rebuild a placed object's built data, so
    // this does nothing: the body stays where it lies, unlinked.
    void RebuildMovable(int index) override;

private:
    struct Link {
        int32_t x = 0, y = 0; ///< where the body was linked, 16.16
        float radius = 0;
        bool linked = false;
    };
    int BodyIndex(const PhysicsObject& body) const;

    TrackWorld* world_;
    std::vector<PhysicsObject*> bodies_;
    std::vector<Link> links_;
};
