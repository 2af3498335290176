// Building render meshes and physics hulls from 3D objects.

#include "render/material.h"
#include "render/mesh_object.h"
#include "render/object3d.h"
#include "render/object_mesh.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

namespace {

constexpr int32_t kOne = 65536;

class ObjectMeshTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        InitTrigTables();
        InitIdentityTransform();
    }

    // An object of one level with `parts` parts in set 0, each mapped through
    // its own mapping to material 0 (front) and `mirrored` (mirror side).
    Object3D Base(int parts, int mirrored = 0) {
        Object3D o;
        InitObject3D(&o);
        o.smoothingGroupCount = 1;
        o.textures.resize(2);
        strcpy(o.textures[0].name, "paint");
        strcpy(o.textures[1].name, "decal");
        o.materials.resize(2);
        o.materials[0].texture = 0;
        o.materials[1].texture = 1;
        o.materials[0].material = &front_;
        o.materials[1].material = &back_;
        o.partTable.setCount = 1;
        o.partTable.partsPerSet = uint16_t(parts);
        for (int i = 0; i < parts; ++i) {
            Object3DMapping m;
            m.projection = 2;
            m.uStart = -kOne, m.uEnd = kOne, m.vStart = -kOne, m.vEnd = kOne;
            m.frontMaterial = 0;
            m.mirroredMaterial = mirrored;
            o.mappings.push_back(m);
            Object3DPart p;
            p.mapping = uint16_t(i);
            o.partTable.parts.push_back(p);
        }
        return o;
    }

    static Object3DTriangle Tri(int a, int b, int c, int part = 0, int smoothing = 0,
                                int weight = 0, uint8_t flags = 0) {
        Object3DTriangle t;
        t.corner[0] = uint16_t(a), t.corner[1] = uint16_t(b), t.corner[2] = uint16_t(c);
        t.part = uint8_t(part);
        t.smoothing = uint8_t(smoothing);
        t.normalWeight = uint8_t(weight);
        t.flags = flags;
        return t;
    }

    // A 2 m cube about the origin; each face counter-clockwise seen from outside.
    Object3D Cube(bool groupPerFace, bool partPerFace) {
        Object3D o = Base(partPerFace ? 6 : 1);
        for (int i = 0; i < 8; ++i) {
            Object3DPoint p;
            p.x = (i & 1) ? kOne : -kOne;
            p.y = (i & 2) ? kOne : -kOne;
            p.z = (i & 4) ? kOne : -kOne;
            o.points.push_back(p);
        }
        static constexpr int kFaces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4},
                                             {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
        for (int f = 0; f < 6; ++f) {
            const int* q = kFaces[f];
            int part = partPerFace ? f : 0, g = groupPerFace ? f : 0;
            o.triangles.push_back(Tri(q[0], q[1], q[2], part, g));
            o.triangles.push_back(Tri(q[0], q[2], q[3], part, g));
        }
        o.smoothingGroupCount = groupPerFace ? 6 : 1;
        return o;
    }

    Material front_, back_;
};

// Sign of the vertex normal must match the sign of the position (an outward
// normal) in every axis where the normal is not zero.
TEST_F(ObjectMeshTest, CubeVerticesFollowSmoothingGroupsAndParts) {
    struct Case {
        bool groupPerFace, partPerFace;
        size_t vertices;
        bool averaged;
    } cases[] = {{true, false, 24, false}, {false, false, 8, true}, {false, true, 24, true}};
    for (const Case& c : cases) {
        Object3D o = Cube(c.groupPerFace, c.partPerFace);
        MeshObject node;
        BuildObjectMeshes(&o, &node, {});
        ASSERT_EQ(node.vertices.size(), c.vertices) << c.groupPerFace << c.partPerFace;
        EXPECT_EQ(node.triangles.size(), 12u);
        for (const MeshVertex& v : node.vertices) {
            const int32_t n[3] = {v.normal.x, v.normal.y, v.normal.z};
            const int32_t p[3] = {v.position.x, v.position.y, v.position.z};
            int nonZero = 0;
            for (int a = 0; a < 3; ++a) {
                if (n[a] == 0) continue;
                ++nonZero;
                EXPECT_EQ(n[a] > 0, p[a] > 0);
                EXPECT_NEAR(std::abs(n[a]), c.averaged ? 37837 : kOne, 2);
            }
            EXPECT_EQ(nonZero, c.averaged ? 3 : 1);
        }
        // Every triangle faces outward: its corners' normals agree with its winding.
        for (const MeshTriangle& t : node.triangles) {
            const FixedVector& a = node.vertices[t.corner[0]].position;
            const FixedVector& b = node.vertices[t.corner[1]].position;
            const FixedVector& cc = node.vertices[t.corner[2]].position;
            double e[3] = {double(b.x - a.x), double(b.y - a.y), double(b.z - a.z)};
            double f[3] = {double(cc.x - a.x), double(cc.y - a.y), double(cc.z - a.z)};
            double n[3] = {e[1] * f[2] - e[2] * f[1], e[2] * f[0] - e[0] * f[2],
                           e[0] * f[1] - e[1] * f[0]};
            double centre[3] = {double(a.x + b.x + cc.x), double(a.y + b.y + cc.y),
                                double(a.z + b.z + cc.z)};
            EXPECT_LT(n[0] * centre[0] + n[1] * centre[1] + n[2] * centre[2], 0)
                << "drawn triangles wind clockwise seen from outside";
        }
        FreeObject3D(&o);
    }
}

// A floor triangle of weight 2 meets a wall triangle of weight 0 along an
// edge; the shared corners point straight up whichever comes first.
TEST_F(ObjectMeshTest, AWeightedTriangleAloneDecidesTheNormalOfItsCorners) {
    for (bool floorFirst : {true, false}) {
        Object3D o = Base(1);
        o.points.resize(4);
        o.points[1].x = kOne;
        o.points[2].y = kOne;
        o.points[3].z = kOne; // the wall rises from the edge 0-1
        Object3DTriangle floor = Tri(0, 1, 2, 0, 0, 2), wall = Tri(1, 0, 3);
        o.triangles = floorFirst ? std::vector{floor, wall} : std::vector{wall, floor};
        MeshObject node;
        BuildObjectMeshes(&o, &node, {});
        ASSERT_EQ(node.vertices.size(), 4u);
        int up = 0;
        for (const MeshVertex& v : node.vertices) {
            if (v.position.y != 0 || v.position.z != 0) continue; // points 0 and 1
            EXPECT_EQ(v.normal, (FixedVector{0, 0, kOne})) << floorFirst;
            ++up;
        }
        EXPECT_EQ(up, 2);
        FreeObject3D(&o);
    }
}

// One triangle of mapping 0 whose third corner is the point's mirror copy: the
// mapping's mirrored material becomes its front one and the triangle is drawn.
TEST_F(ObjectMeshTest, ATriangleAcrossTwoMaterialsIsDrawnWithTheFrontMaterial) {
    Object3D o = Base(1, 1);
    o.points.resize(3);
    o.points[0].x = kOne;
    o.points[1].x = kOne, o.points[1].z = kOne;
    o.points[2].x = kOne, o.points[2].flags = PointHasMirror;
    o.triangles = {Tri(0, 1, 2 | CornerMirrored)};
    MeshObject node;
    BuildObjectMeshes(&o, &node, {});
    EXPECT_EQ(o.mappings[0].mirroredMaterial, 0);
    ASSERT_EQ(node.groups.size(), 1u);
    EXPECT_EQ(node.groups[0].material, &front_);
    EXPECT_EQ(node.groups[0].triangleCount, 1);
    EXPECT_EQ(node.vertices[node.triangles[0].corner[0]].position.x, -kOne);
    FreeObject3D(&o);
}

TEST_F(ObjectMeshTest, APointOnTheMirrorPlaneIsSharedByBothHalves) {
    for (auto [flags, vertices] :
         {std::pair{PointHasMirror | PointOnMirrorPlane, 5u}, {uint8_t(PointHasMirror), 6u}}) {
        Object3D o = Base(1);
        o.points.resize(3);
        o.points[0].flags = uint8_t(flags);
        o.points[1].x = kOne, o.points[1].flags = PointHasMirror;
        o.points[2].x = kOne, o.points[2].z = kOne, o.points[2].flags = PointHasMirror;
        o.triangles = {Tri(0, 1, 2, 0, 0, 0, TriangleMirrored)};
        MeshObject node;
        BuildObjectMeshes(&o, &node, {});
        EXPECT_EQ(node.vertices.size(), vertices);
        EXPECT_EQ(node.triangles.size(), 2u);
        FreeObject3D(&o);
    }
}

TEST_F(ObjectMeshTest, EmptyOrFilteredObjectsBuildEmptyNodes) {
    Object3D none = Cube(false, false);
    none.smoothingGroupCount = 0;
    Object3D otherLevel = Cube(false, false);
    for (Object3DTriangle& t : otherLevel.triangles) t.level = 1;
    Object3D otherLayer = Cube(false, false);
    for (Object3DTriangle& t : otherLayer.triangles) t.layer = 3;
    Object3D noMaterial = Cube(false, false);
    noMaterial.materials[0].material = nullptr;
    ObjectMeshOptions allButLayer3;
    allButLayer3.layerMask = ~(1u << 3);
    for (Object3D* o : {&none, &otherLevel, &otherLayer, &noMaterial}) {
        MeshObject node;
        BuildObjectMeshes(o, &node, allButLayer3);
        EXPECT_EQ(node.vertices.size(), 0u);
        EXPECT_EQ(node.triangles.size(), 0u);
        EXPECT_EQ(node.radius, 0);
        FreeObject3D(o);
    }
}

TEST_F(ObjectMeshTest, ScalesMultiplyPositionsAndTheRadius) {
    Object3D o = Cube(false, false);
    MeshObject full, half;
    BuildObjectMeshes(&o, &full, {});
    ObjectMeshOptions options;
    options.xScale = options.yzScale = kOne / 2;
    BuildObjectMeshes(&o, &half, options);
    ASSERT_EQ(full.vertices.size(), half.vertices.size());
    for (size_t i = 0; i < full.vertices.size(); ++i) {
        EXPECT_EQ(half.vertices[i].position.x * 2, full.vertices[i].position.x);
        EXPECT_EQ(half.vertices[i].position.y * 2, full.vertices[i].position.y);
        EXPECT_EQ(half.vertices[i].position.z * 2, full.vertices[i].position.z);
        EXPECT_EQ(half.vertices[i].normal, full.vertices[i].normal);
    }
    EXPECT_NEAR(half.radius * 2, full.radius, 2);
    EXPECT_EQ(o.mesh, &half);
    FreeObject3D(&o);
}

TEST_F(ObjectMeshTest, SubObjectsBecomeChildrenAndMirroredOnesTwo) {
    Object3D o = Cube(false, false);
    o.subObjects.push_back(Cube(false, false));
    o.subObjects.push_back(Cube(false, false));
    o.subObjects[1].flags |= ObjectAlsoMirrored;
    MeshObject node;
    ObjectMeshOptions options;
    BuildObjectMeshes(&o, &node, options);
    EXPECT_EQ(node.ChildCount(), 0);
    options.childMode = 1;
    BuildObjectMeshes(&o, &node, options);
    EXPECT_EQ(node.ChildCount(), 3);
    FreeObject3D(&o);
}

// An object of n points and m triangles (i, i + 1, i + 2), every point used.
Object3D HullObject(int points, int triangles) {
    Object3D o;
    InitObject3D(&o);
    for (int i = 0; i < points; ++i) {
        Object3DPoint p;
        p.x = int32_t(std::lround(std::cos(i) * kOne));
        p.y = int32_t(std::lround(std::sin(i) * kOne));
        p.z = i * kOne / 8;
        o.points.push_back(p);
    }
    for (int i = 0; i < triangles; ++i) {
        Object3DTriangle t;
        for (int k = 0; k < 3; ++k) t.corner[k] = uint16_t((i + k) % points);
        o.triangles.push_back(t);
    }
    return o;
}

TEST_F(ObjectMeshTest, HullLimitsAreRefusedWithTheirTexts) {
    struct Case {
        int points, triangles;
        std::string text;
    } cases[] = {{24, 42, ": OK"},
                 {25, 42, ": No physics - More than 24 vertices in lowest LOD"},
                 {24, 43, ": No physics - More than 42 triangles in lowest LOD"},
                 {5, 0, ": No physics - No points in lowest LOD"}};
    for (const Case& c : cases) {
        Object3D o = HullObject(c.points, c.triangles);
        PhysicsHull hull;
        hull.points = {{9, 9, 9}};
        EXPECT_EQ(BuildPhysicsHull(&o, &hull, 2.0f, AllLayers), c.text);
        if (c.text == ": OK") {
            ASSERT_EQ(hull.points.size(), size_t(c.points));
            ASSERT_EQ(hull.faces.size(), size_t(c.triangles));
            EXPECT_FLOAT_EQ(hull.points[3].z, 2.0f * 3 / 8);
            for (const HullFace& f : hull.faces)
                EXPECT_NEAR(std::hypot(f.normal[0], f.normal[1], f.normal[2]), 1.0, 1e-3);
        } else {
            EXPECT_EQ(hull.points.size(), 1u) << "a refused hull leaves the old one";
        }
        FreeObject3D(&o);
    }
}

// The hull comes from the lowest level; mirrored points and triangles double.
TEST_F(ObjectMeshTest, HullTakesTheLowestLevelWithMirrorCopies) {
    Object3D o = HullObject(4, 2);
    o.levelCount = 2;
    for (Object3DTriangle& t : o.triangles) t.level = 1;
    o.triangles.push_back(Object3DTriangle{}); // level 0, ignored
    o.points[0].flags = PointHasMirror;
    o.triangles[0].flags = TriangleMirrored;
    HullMesh mesh;
    CollectHullGeometry(&o, &mesh, 1, AllLayers);
    EXPECT_EQ(mesh.vertices.size(), 5u);
    ASSERT_EQ(mesh.triangles.size(), 3u);
    EXPECT_EQ(mesh.vertices[1].position.x, -o.points[0].x);
    // The mirror triangle takes the copies in reverse order.
    EXPECT_EQ(mesh.triangles[1].corner[2], 1);
    PhysicsHull hull;
    EXPECT_STREQ(BuildPhysicsHull(&o, &hull, 1.0f, AllLayers), ": OK");
    FreeObject3D(&o);
}

TEST_F(ObjectMeshTest, UsedBoundsCountMirrorCopies) {
    Object3D o = Base(1);
    o.points.resize(4);
    o.points[0].x = 2 * kOne, o.points[0].flags = PointHasMirror;
    o.points[1].z = 4 * kOne;
    o.points[3].x = 100 * kOne; // used by no triangle
    o.triangles = {Tri(0, 1, 2)};
    FixedVector centre;
    int32_t radius;
    EXPECT_EQ(ObjectUsedBounds(&o, &centre, &radius), radius);
    EXPECT_EQ(centre, (FixedVector{0, 0, 2 * kOne}));
    EXPECT_NEAR(radius, std::lround(std::hypot(4.0, 4.0) * kOne / 2), 1);
    FreeObject3D(&o);
}

} // namespace
