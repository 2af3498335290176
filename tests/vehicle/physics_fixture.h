#pragma once
// Bodies and a flat track for the physics tests: box hulls, a track whose one
// shape is the plane z = height, and a hash of every body's state.

#include "vehicle/collision.h"
#include "vehicle/physics_set.h"
#include "vehicle/physics_track.h"
#include "world/track_materials.h"
#include "world/track_object.h"

#include <cstdint>
#include <cstring>
#include <vector>

inline FixedVector Metres(float x, float y, float z) {
    return {RoundToFixed(x), RoundToFixed(y), RoundToFixed(z)};
}

inline Matrix3 Identity() {
    return {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
}

// A box of half sizes (hx, hy, hz) about the body origin, offset by shift,
// with a closed hull of 12 triangles; mass from the hull at density kg/m².
inline void BuildBox(PhysicsObject& body, Vec3 half, float density, FixedVector position,
                     Vec3 shift = {}) {
    AllocateContactPoints(body, 8, 12);
    for (int i = 0; i < 8; ++i)
        body.points[i].bodyPosition = {((i & 1) ? half.x : -half.x) + shift.x,
                                       ((i & 2) ? half.y : -half.y) + shift.y,
                                       ((i & 4) ? half.z : -half.z) + shift.z};
    body.orientation = Identity();
    // Faces as four corners around the face and the outward axis.
    const int faces[6][4] = {{0, 2, 6, 4}, {1, 3, 7, 5}, {0, 1, 5, 4},
                             {2, 3, 7, 6}, {0, 1, 3, 2}, {4, 5, 7, 6}};
    const Vec3 out[6] = {{-1, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 1, 0}, {0, 0, -1}, {0, 0, 1}};
    for (int f = 0; f < 6; ++f)
        for (int t = 0; t < 2; ++t) {
            int a = faces[f][0], b = faces[f][t + 1], c = faces[f][t + 2];
            SetHullTriangle(body, f * 2 + t, a, b, c);
            if (Dot(body.triangles[f * 2 + t].bodyNormal, out[f]) < 0)
                SetHullTriangle(body, f * 2 + t, a, c, b);
        }
    body.stiffness = 20000;
    body.friction = 0.8f;
    body.damping = 400;
    UpdateObjectBounds(body);
    ComputeHullMassProperties(body, density);
    body.position = position;
    ResetPhysicsObject(body);
    SetPredictedPose(body);
}

// The plane z = height as the track's only shape, with one material; obstacles,
// resting bodies and movable objects as the tests set them.
class PlaneTrack : public PhysicsTrack {
public:
    float gravity = -9.81f;
    Vec3 wind{};
    int32_t height = 0;
    TrackMaterial material;
    std::vector<PhysicsObstacle> obstacles;
    std::vector<PhysicsObject*> resting; ///< linked in the squares
    std::vector<PhysicsObject*> movable;
    std::vector<FixedVector> placed; ///< where each movable object is rebuilt
    int rebuilds = 0;

    float Gravity() const override { return gravity; }
    Vec3 Wind() const override { return wind; }
    int CollectShapes(int32_t, int32_t, int32_t, const TrackObject** shapes,
                      int max) const override {
        if (max < 1) return 0;
        shapes[0] = Shape();
        return 1;
    }
    bool ShapeTouchesCircle(const TrackObject*, int32_t, int32_t, int32_t) const override {
        return true;
    }
    void ShapeSegmentTest(const TrackObject*, const FixedVector& p, const FixedVector& d,
                          ContactHit& hit, int*) const override {
        int64_t pz = int64_t(p.z) - height;
        if (!(d.z < -64 && pz < 0 && d.z < pz)) return;
        int64_t w = pz * 65536 / d.z;
        if (w <= hit.fraction) return;
        hit = {{p.x, p.y, height}, {0, 0, 1}, &material, nullptr, int32_t(w), 0};
    }
    int CollectObstacles(int32_t x, int32_t y, int32_t r, PhysicsObstacle* out,
                         int max) const override {
        int n = 0;
        for (const PhysicsObstacle& o : obstacles)
            if (n < max) out[n++] = o;
        return n;
    }
    int CollectRestingBodies(int32_t, int32_t, int32_t, PhysicsObject** out,
                             int max) const override {
        int n = 0;
        for (PhysicsObject* b : resting)
            if (n < max) out[n++] = b;
        return n;
    }
    void LinkResting(PhysicsObject& body) override { resting.push_back(&body); }
    void UnlinkResting(PhysicsObject& body) override {
        for (size_t i = 0; i < resting.size(); ++i)
            if (resting[i] == &body) resting.erase(resting.begin() + long(i));
    }
    int MovableCount() const override { return int(movable.size()); }
    PhysicsObject* MovableBody(int index) const override { return movable[size_t(index)]; }
    void RebuildMovable(int index) override {
        PhysicsObject& body = *movable[size_t(index)];
        body.position = placed[size_t(index)];
        body.orientation = Identity();
        body.awake = 0;
        ResetPhysicsObject(body);
        SetPredictedPose(body);
        LinkResting(body);
        ++rebuilds;
    }

    static const TrackObject* Shape() {
        static const AreaObject shape(0, 0);
        return &shape;
    }
};

// Fills the current scene while it lives and empties it afterwards.
class SceneGuard {
public:
    explicit SceneGuard(PhysicsTrack* track = nullptr) { CurrentPhysicsScene.track = track; }
    ~SceneGuard() {
        CurrentPhysicsScene = PhysicsScene{};
        ClearActivePhysicsSet();
    }
};

// FNV-1a over the bits of the state of every body.
inline uint64_t HashBodies(const std::vector<PhysicsObject*>& bodies) {
    uint64_t h = 14695981039346656037ull;
    auto mix = [&h](const void* data, size_t n) {
        const auto* b = static_cast<const uint8_t*>(data);
        for (size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 1099511628211ull;
    };
    for (const PhysicsObject* body : bodies) {
        mix(&body->position, sizeof body->position);
        mix(&body->orientation, sizeof body->orientation);
        mix(&body->velocity, sizeof body->velocity);
        mix(&body->angularMomentum, sizeof body->angularMomentum);
        mix(&body->awake, 1);
        for (int i = 0; i < body->pointCount; ++i) {
            mix(&body->points[i].depth, sizeof(float));
            mix(&body->points[i].anchor, sizeof(Vec3));
        }
    }
    return h;
}
