// The physics hull of a 3D object: the points and triangles of its lowest level
// of detail, mirror copies included.

#include "render/model/object_hull.h"

#include "render/model/object3d.h"

#include <algorithm>
#include <vector>

namespace {

// The layer is compared with 32 before the shift, as shifting a 32-bit mask by 32 or more is
// undefined. Mask 5 accepts layers 0 and 2. The corner check lets the callers index the points
// without a test of their own.
bool IsHullTriangle(const Object3D* object, const Object3DTriangle& t, int level, uint32_t mask) {
    if (t.level != level || t.layer >= 32 || !(mask >> t.layer & 1)) return false;
    for (uint16_t c : t.corner)
        if ((c & CornerIndexMask) >= object->points.size()) return false;
    return true;
}

} // namespace

// Works in three passes: mark the points of accepted triangles, number them, then emit the
// triangles. The first and last pass must use the same filter, or a corner could refer to a point
// that got no number.
void CollectHullGeometry(Object3D* object, HullGeometry* mesh, int level, uint32_t layerMask) {
    mesh->vertices.clear();
    mesh->triangles.clear();
    std::vector<uint8_t> used(object->points.size(), 0);
    for (const Object3DTriangle& t : object->triangles)
        if (IsHullTriangle(object, t, level, layerMask))
            for (uint16_t c : t.corner) used[c & CornerIndexMask] = 1;
    // Hull point of each used point; its mirror copy, when it has one, follows it.
    std::vector<int> first(object->points.size(), -1);
    // With points 0, 2 and 3 used and only point 2 mirrored, first becomes 0, -1, 1, 3; number 2
    // is the mirror copy of point 2.
    for (size_t i = 0; i < object->points.size(); ++i) {
        if (!used[i]) continue;
        const Object3DPoint& p = object->points[i];
        first[i] = int(mesh->vertices.size());
        mesh->vertices.push_back({{p.x, p.y, p.z}});
        if (p.flags & PointHasMirror) mesh->vertices.push_back({{MirroredX(p.x), p.y, p.z}});
    }
    // A mirrored corner whose point has no mirror copy falls back to the point itself, so first +
    // 1 is taken only where a copy was added.
    auto hullPoint = [&](uint16_t word, bool mirrored) {
        size_t i = word & CornerIndexMask;
        bool copy = (object->points[i].flags & PointHasMirror) && mirrored;
        return uint16_t(first[i] + (copy ? 1 : 0));
    };
    for (const Object3DTriangle& t : object->triangles) {
        if (!IsHullTriangle(object, t, level, layerMask)) continue;
        HullTriangle h;
        for (int k = 0; k < 3; ++k)
            h.corner[k] = hullPoint(t.corner[k], (t.corner[k] & CornerMirrored) != 0);
        mesh->triangles.push_back(h);
        // Mirroring in x reverses the winding, so the corners are taken in reverse order: a, b, c
        // becomes c', b', a', and the normal faces the matching side. Each corner asks for the
        // mirrored side, whatever its own mirror bit says.
        if (t.flags & TriangleMirrored) {
            HullTriangle m;
            for (int k = 0; k < 3; ++k) m.corner[k] = hullPoint(t.corner[2 - k], true);
            mesh->triangles.push_back(m);
        }
    }
}

// The last level is levelCount - 1. With no levels this is -1, which no triangle matches, so the
// result is the "No points" message.
const char* BuildPhysicsHull(Object3D* object, PhysicsHull* hull, float scale, uint32_t layerMask) {
    HullGeometry mesh;
    CollectHullGeometry(object, &mesh, int(object->levelCount) - 1, layerMask);
    if (mesh.vertices.empty()) return ": No physics - No points in lowest LOD";
    if (mesh.triangles.empty()) return ": No physics - No triangles in lowest LOD";
    if (mesh.vertices.size() > kHullMaxPoints)
        return ": No physics - More than 24 vertices in lowest LOD";
    if (mesh.triangles.size() > kHullMaxFaces)
        return ": No physics - More than 42 triangles in lowest LOD";
    // Clearing must stay after the last refusal, since a refused object keeps its earlier hull.
    hull->points.clear();
    hull->faces.clear();
    // Coordinates are 16.16: 98304 at scale 1 becomes 1.5. Points keep the order of the vertices,
    // so the triangle corners serve unchanged as hull indices.
    for (const HullVertex& v : mesh.vertices)
        hull->points.push_back({v.position.x * scale / 65536.0f, v.position.y * scale / 65536.0f,
                                v.position.z * scale / 65536.0f});
    for (const HullTriangle& t : mesh.triangles) {
        PlaneRecord plane;
        FixedPlaneNormal(plane, mesh.vertices[t.corner[0]].position,
                         mesh.vertices[t.corner[1]].position, mesh.vertices[t.corner[2]].position,
                         nullptr, 0);
        HullFace face;
        face.normal[0] = plane.normal.x / 65536.0f;
        face.normal[1] = plane.normal.y / 65536.0f;
        face.normal[2] = plane.normal.z / 65536.0f;
        for (int k = 0; k < 3; ++k) face.corner[k] = t.corner[k];
        hull->faces.push_back(face);
    }
    return ": OK";
}

// Unlike the hull, this covers the triangles of every level and layer.
int32_t ObjectUsedBounds(const Object3D* object, FixedVector* centre, int32_t* radius) {
    bool any = false;
    // 64 bits keep the sum of two extreme coordinates from overflowing when the centre is halved.
    int64_t lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
    auto grow = [&](int32_t x, int32_t y, int32_t z) {
        int64_t c[3] = {x, y, z};
        for (int a = 0; a < 3; ++a) {
            // The first point sets both limits; starting from the zeros would pull the origin into
            // the box.
            lo[a] = any ? std::min(lo[a], c[a]) : c[a];
            hi[a] = any ? std::max(hi[a], c[a]) : c[a];
        }
        any = true;
    };
    for (const Object3DTriangle& t : object->triangles)
        for (uint16_t c : t.corner) {
            size_t i = c & CornerIndexMask;
            if (i >= object->points.size()) continue;
            const Object3DPoint& p = object->points[i];
            grow(p.x, p.y, p.z);
            if (p.flags & PointHasMirror) grow(MirroredX(p.x), p.y, p.z);
        }
    *centre = {0, 0, 0};
    *radius = 0;
    if (!any) return 0;
    *centre = {int32_t((lo[0] + hi[0]) >> 1), int32_t((lo[1] + hi[1]) >> 1),
               int32_t((lo[2] + hi[2]) >> 1)};
    *radius = int32_t(
        IntHypot3(int32_t(hi[0] - lo[0]), int32_t(hi[1] - lo[1]), int32_t(hi[2] - lo[2])) / 2);
    // Half the diagonal of the bounding box, not the distance to the farthest point.
    return *radius;
}
