#pragma once
// What the world step asks of the loaded track and of the race around it. The
// physics reaches the track only through PhysicsTrack, which the track world
// fills over its map squares and collision shapes; with no track (null) the
// bodies land on the ground plane z = 0 under -9.81 m/s² with no wind and no
// obstacles.

#include "core/base/fixed_math.h"

#include <cstdint>

class PhysicsCar;
struct ContactPoint;
struct PointsBox;
class PhysicsObject;
class TrackObject;
struct ContactHit;

// An upright cylinder that pushes bodies out: a track object's ground
// position and its obstacle radius in whole centimetres.
struct PhysicsObstacle {
    int32_t x, y; ///< 16.16
    int32_t radiusCm;
};

class PhysicsTrack {
public:
    virtual ~PhysicsTrack() = default;

    virtual float Gravity() const = 0; ///< m/s², negative
    virtual Vec3 Wind() const = 0;     ///< m/s, world

    // The distinct collision shapes of the bounds entries of the map squares
    // that the circle (x, y, r; 16.16) covers, whose bounds overlap the square
    // x ± r, y ± r strictly; in square order, at most max. Returns the count.
    virtual int CollectShapes(int32_t x, int32_t y, int32_t r, const TrackObject** shapes,
                              int max) const = 0;
    // Whether the circle touches the shape.
    virtual bool ShapeTouchesCircle(const TrackObject* shape, int32_t x, int32_t y,
                                    int32_t r) const = 0;
    // The segment from p - d to p against the shape's surfaces: fills hit (with
    // the track material) when it crosses one from the front with a larger
    // fraction than hit holds, by the rule of SegmentHitsHull. bump: a wheel's
    // bump state {surface identity, blend factor (16.16), value (16.16)},
    // which the surface's relief moves on; null for the body's points.
    virtual void ShapeSegmentTest(const TrackObject* shape, const FixedVector& p,
                                  const FixedVector& d, ContactHit& hit, int* bump) const = 0;
    // Whether the segments of the body points in the box (as CollideShape
    // tests them, without bump) surely all pass the shape by, so that
    // ShapeSegmentTest would leave every hit as it is. A track that cannot
    // tell answers false.
    virtual bool ShapeClearOfPoints(const TrackObject*, const PointsBox&) const { return false; }
    // Up to max distinct obstacles of the map squares the circle covers whose
    // square (position ± obstacle radius) overlaps the square x ± r, y ± r.
    virtual int CollectObstacles(int32_t x, int32_t y, int32_t r, PhysicsObstacle* out,
                                 int max) const = 0;

    // The bodies of the resting movable objects linked in the map squares the
    // circle covers, row by row then column by column, at most max.
    virtual int CollectRestingBodies(int32_t x, int32_t y, int32_t r, PhysicsObject** out,
                                     int max) const = 0;
    // A body that fell asleep is linked back into the squares of its position
    // and radius; a waking one is unlinked from them.
    virtual void LinkResting(PhysicsObject& body) = 0;
    virtual void UnlinkResting(PhysicsObject& body) = 0;

    // The movable placed objects of the track, in their fixed order; a body
    // is null while its object has none.
    virtual int MovableCount() const = 0;
    virtual PhysicsObject* MovableBody(int index) const = 0;
    // Frees the object's built data, builds it again at its placed position
    // and links it into the map squares. Its body may be a new one.
    virtual void RebuildMovable(int index) = 0;
};

// Calls the world step makes into the race above it; each may stay null. The
// race rules fill the knocked objects and wall hits, the training
// lessons the touches.
struct PhysicsRaceHooks {
    // A knocked object woke: the layout's penalty and the hot lap's end.
    void (*objectWoke)(const PhysicsObject& body) = nullptr;
    // More than two wall contacts of one body in one step.
    void (*wallHits)(const PhysicsObject& body) = nullptr;
    // Two bodies touched while a car was being processed (a lesson's check).
    void (*carTouched)(const PhysicsObject& car, const PhysicsObject& other) = nullptr;
};

// The track and the race the world step runs in. Session lifetime: the game
// session fills it when a race starts and resets it to {} when it ends; tests
// fill it themselves.
struct PhysicsScene {
    PhysicsTrack* track = nullptr;
    PhysicsCar* const* cars =
        nullptr; ///< the race entries' cars in entry order; null entries skipped
    int carCount = 0;
    uint32_t raceStep = 0;    ///< the race step counter, kept by the game step
    bool layoutRoute = false; ///< the loaded layout has its own start and route
    float soundLag = 0.1f;    ///< seconds of car sound queued ahead of the play position
    int endingCountdown = 0;  ///< steps left of a session-ending countdown, 0 none
    PhysicsRaceHooks hooks;
};
extern PhysicsScene CurrentPhysicsScene;
