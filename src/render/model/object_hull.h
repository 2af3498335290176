#pragma once
// Physics hulls from 3D objects: the contact points and faces of an object's
// lowest level of detail, read by the car and track object physics, and the
// bounds of the points an object's triangles use.

#include "core/base/fixed_math.h"

#include <cstdint>
#include <vector>

struct Object3D;

constexpr uint32_t AllLayers = 0xFFFFFFFFu;

// The x of a point on the mirrored side; the one value without a negation
// stays at the far edge instead of overflowing.
inline int32_t MirroredX(int32_t x) {
    return x == INT32_MIN ? INT32_MAX : -x;
}

// The physics hull handed to the vehicle code: contact points relative to the
// body (metres) and faces with their unit normal, three words left to the
// physics code and the indices of their corners.
struct HullFace {
    float normal[3] = {0, 0, 0};
    uint32_t physics[3] = {0, 0, 0};
    int corner[3] = {0, 0, 0};
};
struct PhysicsHull {
    std::vector<Vec3> points;
    std::vector<HullFace> faces;
};

constexpr int kHullMaxPoints = 24;
constexpr int kHullMaxFaces = 42;

// The points and triangles of one level of an object, mirror copies included.
struct HullVertex {
    FixedVector position{0, 0, 0};
};
struct HullTriangle {
    uint16_t corner[3] = {0, 0, 0};
};
struct HullGeometry {
    std::vector<HullVertex> vertices;
    std::vector<HullTriangle> triangles;
};

// Builds the hull of the lowest level of detail. Returns ": OK", or the reason
// the object has none; then the hull is left as it was.
const char* BuildPhysicsHull(Object3D* object, PhysicsHull* hull, float scale, uint32_t layerMask);
// Fills the geometry afresh: one point per used point (and one more for its
// mirror copy), one triangle per used triangle (and one more for its mirror
// copy).
void CollectHullGeometry(Object3D* object, HullGeometry* mesh, int level, uint32_t layerMask);

// Centre and radius (16.16) of the points that triangles use, mirror copies
// included; returns the radius.
int32_t ObjectUsedBounds(const Object3D* object, FixedVector* centre, int32_t* radius);
