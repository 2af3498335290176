// Building render meshes and physics hulls from 3D objects.

#include "render/material.h"
#include "render/mesh_object.h"
#include "render/mesh_part.h"
#include "render/model/object3d.h"
#include "render/object_mesh.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <tuple>

namespace {

// One unit in 16.16 fixed point, the scale of positions and integer normals here.
constexpr int32_t kOne = 65536;

// Keeps the two materials that the built objects point to, so they live as long as the test that
// uses them. The builders return plain values, and each test changes what it needs before it
// builds a mesh.
class ObjectMeshTest : public ::testing::Test {
protected:
    // Runs once before the first test of the suite. The tables have to be filled before a test
    // asks for a rotation matrix, as the bone and placement tests do.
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
        // The mesh builder groups triangles by this pointer, not by the material's index, so tests
        // can compare it with the address of front_ or back_.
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

    // Corners are taken as int so that a caller can write 2 | CornerMirrored; the flag bit
    // survives the cast to 16 bits. Level and layer keep their defaults, which the filter test
    // overrides.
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
            // The bits of the index choose the signs: bit 0 for x, bit 1 for y, bit 2 for z. Point
            // 5 is binary 101 and lies at (1, -1, 1).
            p.x = (i & 1) ? kOne : -kOne;
            p.y = (i & 2) ? kOne : -kOne;
            p.z = (i & 4) ? kOne : -kOne;
            o.points.push_back(p);
        }
        // In order: bottom, top, -y, +y, -x, +x. The placement test relies on it, taking part 5
        // for the +x face and the first three faces for one material.
        static constexpr int kFaces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4},
                                             {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
        for (int f = 0; f < 6; ++f) {
            const int* q = kFaces[f];
            int part = partPerFace ? f : 0, g = groupPerFace ? f : 0;
            // The quad is cut along the diagonal from its first to its third corner, and both
            // halves keep the quad's direction of winding.
            o.triangles.push_back(Tri(q[0], q[1], q[2], part, g));
            o.triangles.push_back(Tri(q[0], q[2], q[3], part, g));
        }
        // Has to be above the highest group number used by a triangle; the faces number their
        // groups 0 to 5.
        o.smoothingGroupCount = groupPerFace ? 6 : 1;
        return o;
    }

    Material front_, back_;
};

// Sign of the vertex normal must match the sign of the position (an outward
// normal) in every axis where the normal is not zero.
TEST_F(ObjectMeshTest, CubeVerticesFollowSmoothingGroupsAndParts) {
    // A corner becomes one vertex for each part and smoothing group that uses it. Three faces meet
    // at each of the 8 corners, so there are 8 vertices when the faces share both and 24 when
    // either differs. Normals are averaged through a smoothing group even across parts, which is
    // why the third case has 24 vertices with averaged normals.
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
                // Averaging three faces at right angles gives a normal along the cube's diagonal,
                // with components of 65536 / sqrt(3) = 37837. An unaveraged normal has a single
                // component of full length.
                EXPECT_NEAR(std::abs(n[a]), c.averaged ? 37837 : kOne, 2);
            }
            EXPECT_EQ(nonZero, c.averaged ? 3 : 1);
        }
        // Every triangle faces outward: its corners' normals agree with its winding.
        for (const MeshTriangle& t : node.triangles) {
            const FixedVector& a = node.vertices[t.corner[0]].position;
            const FixedVector& b = node.vertices[t.corner[1]].position;
            const FixedVector& cc = node.vertices[t.corner[2]].position;
            // Edges and cross product are computed in double, because the product of two edge
            // lengths, 131072 * 131072, does not fit 32 bits. The cube is centred on the origin,
            // so the sum of the corners points outward and a negative dot product means clockwise
            // from outside.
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
        // The floor's normal is +z and the wall's is +y. An equal average would give 46341 in both
        // y and z, so (0, 0, 65536) can only come from ignoring the lighter triangle.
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
        // Makes sure the loop did check both shared corners and did not skip every vertex.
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
    // Corner 2 stands for the copy of point 2 at x = -1, while corners 0 and 1 are the originals
    // at x = 1, so the triangle reaches over to the mirror side.
    o.triangles = {Tri(0, 1, 2 | CornerMirrored)};
    MeshObject node;
    BuildObjectMeshes(&o, &node, {});
    // Building writes to the source object: this index was 1 before the call.
    EXPECT_EQ(o.mappings[0].mirroredMaterial, 0);
    ASSERT_EQ(node.groups.size(), 1u);
    EXPECT_EQ(node.groups[0].material, &front_);
    EXPECT_EQ(node.groups[0].triangleCount, 1);
    // Drawn triangles run opposite to the object's, so the mirrored corner, last in the source,
    // comes first here.
    EXPECT_EQ(node.vertices[node.triangles[0].corner[0]].position.x, -kOne);
    FreeObject3D(&o);
}

TEST_F(ObjectMeshTest, APointOnTheMirrorPlaneIsSharedByBothHalves) {
    // The flagged triangle is drawn twice, once mirrored. With point 0 on the plane the halves
    // share it and need 3 + 2 = 5 vertices, otherwise 3 + 3 = 6. Its x is zero in both cases, so
    // the flag decides and not the coordinate.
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
    // The triangles are still there; with no smoothing group to belong to, none of them is built.
    none.smoothingGroupCount = 0;
    Object3D otherLevel = Cube(false, false);
    for (Object3DTriangle& t : otherLevel.triangles) t.level = 1;
    Object3D otherLayer = Cube(false, false);
    for (Object3DTriangle& t : otherLayer.triangles) t.layer = 3;
    Object3D noMaterial = Cube(false, false);
    // The cube's one mapping has this material on both sides, so losing its pointer leaves nothing
    // to draw.
    noMaterial.materials[0].material = nullptr;
    ObjectMeshOptions allButLayer3;
    // One bit for each layer, so clearing bit 3 hides layer 3. The same options serve all four
    // objects; the other three are emptied by their own change.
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
    // The x scale is separate from the one for y and z; here both are one half. A scale of kOne
    // leaves sizes as they are.
    options.xScale = options.yzScale = kOne / 2;
    BuildObjectMeshes(&o, &half, options);
    ASSERT_EQ(full.vertices.size(), half.vertices.size());
    for (size_t i = 0; i < full.vertices.size(); ++i) {
        EXPECT_EQ(half.vertices[i].position.x * 2, full.vertices[i].position.x);
        EXPECT_EQ(half.vertices[i].position.y * 2, full.vertices[i].position.y);
        EXPECT_EQ(half.vertices[i].position.z * 2, full.vertices[i].position.z);
        // Scaling must leave normals at unit length. Comparing index by index works because both
        // builds walk the object in the same order.
        EXPECT_EQ(half.vertices[i].normal, full.vertices[i].normal);
    }
    EXPECT_NEAR(half.radius * 2, full.radius, 2);
    // The object remembers the node of its latest build, so the second call replaced the pointer
    // to full.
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
    // With the default child mode the sub-objects are left out, although the object has two.
    EXPECT_EQ(node.ChildCount(), 0);
    options.childMode = 1;
    std::vector<ObjectPlacementRecord> placements;
    options.placements = &placements;
    o.subObjects[1].offset = {kOne, 2 * kOne, 3 * kOne};
    o.subObjects[1].heading = 1000;
    BuildObjectMeshes(&o, &node, options);
    // One child for the plain sub-object and two for the one that is also mirrored.
    EXPECT_EQ(node.ChildCount(), 3);
    // One record per node in build order: the root, the first sub-object, the
    // mirrored copy of the second (x negated) and the second.
    ASSERT_EQ(placements.size(), 4u);
    EXPECT_EQ(placements[3].x, kOne);
    EXPECT_EQ(placements[3].z, 3 * kOne);
    EXPECT_EQ(placements[3].heading, 1000);
    // The copy's record precedes the original's, so index 2 holds the negated x and index 3 the
    // offset as it was set.
    EXPECT_EQ(placements[2].x, -kOne);
    FreeObject3D(&o);
}

TEST_F(ObjectMeshTest, BonesKeepVerticesInTheirBonesFrame) {
    Object3D o = Base(1);
    // The points lie at x = 1 or 2, away from the mirror plane, so each has a copy at a different
    // place and the mirrored triangle yields 3 + 3 = 6 vertices.
    for (auto [x, y, z] : {std::tuple{kOne, 0, 0}, {kOne, kOne, 0}, {2 * kOne, 0, kOne}}) {
        Object3DPoint p;
        p.x = x, p.y = y, p.z = z;
        p.flags = PointHasMirror;
        o.points.push_back(p);
    }
    o.triangles.push_back(Tri(0, 1, 2, 0, 0, 0, TriangleMirrored));
    FixedTransform transforms[2];
    FixedMatrix turn;
    // Angles count 65536 to the full turn: 16384 is 90 degrees and 8192 is 45. The two bones
    // differ in both turn and position, so a vertex given to the wrong one would not land where
    // the plain build has it.
    FixedRotX(turn, 16384);
    MakeTransform(transforms[0], turn, {0, 0, 10 * kOne});
    FixedRotZ(turn, 8192);
    MakeTransform(transforms[1], turn, {kOne, 0, 0});
    // The original side takes its transform from index and the mirrored side from twin, so the
    // halves follow transforms 0 and 1.
    const uint8_t index[1] = {0}, twin[1] = {1};
    BoneSet bones{index, twin, 1, transforms, 2};
    ObjectMeshOptions options;
    options.bones = &bones;
    MeshObject node, plain;
    BuildObjectMeshes(&o, &node, options);
    BuildObjectMeshes(&o, &plain, {});
    ASSERT_EQ(node.vertices.size(), 6u);
    ASSERT_EQ(plain.vertices.size(), 6u);
    for (size_t i = 0; i < node.vertices.size(); ++i) {
        const MeshVertex& v = node.vertices[i];
        EXPECT_EQ(v.bone, v.flags & 1); // the mirrored half follows the twin
        // Put back by its bone, the vertex is where the plain build has it.
        FixedVector world, normal;
        ApplyTransform(transforms[v.bone], v.position, world);
        // Normals go through the rotation alone; the bone's translation would bend them out of
        // direction.
        FixedMatVec(transforms[v.bone].m, v.normal, normal);
        const MeshVertex& p = plain.vertices[i];
        EXPECT_NEAR(world.x, p.position.x, 4);
        EXPECT_NEAR(world.y, p.position.y, 4);
        EXPECT_NEAR(world.z, p.position.z, 4);
        EXPECT_NEAR(normal.x, p.normal.x, 8);
        EXPECT_NEAR(normal.y, p.normal.y, 8);
        EXPECT_NEAR(normal.z, p.normal.z, 8);
        // Guards against a build that ignores the bones and stores the plain positions.
        EXPECT_NE(v.position, p.position);
    }
    FreeObject3D(&o);
}

// Every triangle of a part uses only the vertices of its own group.
void ExpectTrianglesInTheirGroups(const MeshPart& part) {
    // First vertex and first triangle of the group at hand. Groups store counts and no start, so
    // the starts are found by adding up the counts of the groups before.
    int32_t v0 = 0, t0 = 0;
    for (const MeshPartGroup& g : part.groups) {
        for (int32_t t = t0; t < t0 + g.triangleCount; ++t)
            for (int32_t c : part.triangles[size_t(t)].corner) {
                // Corners index the vertex array of the whole part and not that of the group,
                // hence the lower bound v0.
                EXPECT_GE(c, v0);
                EXPECT_LT(c, v0 + g.vertexCount);
            }
        v0 += g.vertexCount;
        t0 += g.triangleCount;
    }
    // After the last group the sums must reach the array sizes, or some vertices or triangles
    // belong to no group.
    EXPECT_EQ(size_t(v0), part.vertices.size());
    EXPECT_EQ(size_t(t0), part.triangles.size());
}

// A part is drawn with its corners in the order 0, 2, 1; drawn so, every face
// of a part built from the cube winds clockwise seen from outside, as the
// node's faces do in their own order: a placed object shows its outside.
TEST_F(ObjectMeshTest, MeshPartsShowTheOutsideOfTheirObject) {
    Object3D o = Cube(true, false);
    FixedTransform at;
    FixedMatrix turn;
    FixedRotZ(turn, 0);
    // Placed at the origin without a turn, so the sum of a triangle's corners again points
    // outward; with an offset the sign test below would not hold.
    MakeTransform(at, turn, {0, 0, 0});
    MeshPart part;
    BuildObjectMeshPart(&o, &part, at, turn, 0, 0);
    ASSERT_EQ(part.triangles.size(), 12u);
    for (const MeshPartTriangle& t : part.triangles) {
        const FixedVector& a = part.vertices[size_t(t.corner[0])].position;
        const FixedVector& b = part.vertices[size_t(t.corner[2])].position;
        const FixedVector& c = part.vertices[size_t(t.corner[1])].position;
        double e[3] = {double(b.x - a.x), double(b.y - a.y), double(b.z - a.z)};
        double f[3] = {double(c.x - a.x), double(c.y - a.y), double(c.z - a.z)};
        double n[3] = {e[1] * f[2] - e[2] * f[1], e[2] * f[0] - e[0] * f[2],
                       e[0] * f[1] - e[1] * f[0]};
        double centre[3] = {double(a.x + b.x + c.x), double(a.y + b.y + c.y),
                            double(a.z + b.z + c.z)};
        EXPECT_LT(n[0] * centre[0] + n[1] * centre[1] + n[2] * centre[2], 0);
    }
    FreeObject3D(&o);
}

TEST_F(ObjectMeshTest, MeshPartsArePlacedAndSubObjectsJoinTheirMaterialsGroup) {
    // Faces 0-2 of material 0, faces 3-5 of material 1: two groups.
    Object3D o = Cube(true, true);
    // Part i goes through mapping i, so this puts the last three faces on the second material.
    for (int f = 3; f < 6; ++f) o.mappings[size_t(f)].frontMaterial = 1;
    o.partTable.parts[5].flags = 4; // normals straight up
    FixedTransform at;
    FixedMatrix turn;
    FixedRotZ(turn, 16384); // a quarter turn
    MakeTransform(at, turn, {10 * kOne, 0, 0});
    MeshPart part;
    BuildObjectMeshPart(&o, &part, at, turn, 0, 0);
    // Groups go by material, not by part: six parts make two groups of 12 vertices and 6
    // triangles.
    ASSERT_EQ(part.groups.size(), 2u);
    ASSERT_EQ(part.vertices.size(), 24u);
    ExpectTrianglesInTheirGroups(part);
    for (const MeshPartVertex& v : part.vertices) {
        // The cube is placed at x = 10, so every vertex lies at 9 or 11. The tolerance covers
        // rounding in the fixed-point turn.
        EXPECT_NEAR(std::abs(v.position.x - 10 * kOne), kOne, 2);
        float length = std::sqrt(v.normal[0] * v.normal[0] + v.normal[1] * v.normal[1] +
                                 v.normal[2] * v.normal[2]);
        EXPECT_NEAR(length, 1.0f, 1e-3f);
    }
    // The quarter turn takes the +x face (part 5) to +y, but its normals are up.
    int up = 0;
    for (const MeshPartVertex& v : part.vertices) up += v.normal[2] > 0.999f;
    EXPECT_EQ(up, 8); // the top face and part 5

    Object3D sub = Cube(false, false);
    sub.offset = {0, 0, 5 * kOne};
    // Taken before the merge, which changes the count; it is also the index where the new vertices
    // go.
    size_t firstGroupVertices = size_t(part.groups[0].vertexCount);
    MergeSubObjectMeshPart(&sub, &part, at, turn, 0, 0);
    ASSERT_EQ(part.groups.size(), 2u);
    EXPECT_EQ(part.groups[0].vertexCount, int32_t(firstGroupVertices + 8));
    EXPECT_EQ(part.groups[0].triangleCount, 6 + 12);
    EXPECT_EQ(part.vertices.size(), 32u);
    // The 8 new vertices are inserted behind the first group, so the second group now starts at 20
    // and no longer at 12. Its triangles pass this check only if their corners moved up by 8 as
    // well.
    ExpectTrianglesInTheirGroups(part);
    // The new vertices are 12 to 19. The turn is about z, so their heights stay at 5 plus or minus
    // 1.
    for (size_t i = firstGroupVertices; i < firstGroupVertices + 8; ++i)
        EXPECT_NEAR(std::abs(part.vertices[i].position.z - 5 * kOne), kOne, 2);

    Object3D other = Cube(false, false);
    Material third;
    other.materials[0].material = &third;
    // No group has this material yet, so one is added at the end. Both earlier merges and builds
    // used front_ and back_ alone.
    MergeSubObjectMeshPart(&other, &part, at, turn, 0, 0);
    ASSERT_EQ(part.groups.size(), 3u);
    EXPECT_EQ(part.groups[2].material, &third);
    ExpectTrianglesInTheirGroups(part);
    FreeObject3D(&o);
    FreeObject3D(&sub);
    FreeObject3D(&other);
}

// An object of n points and m triangles (i, i + 1, i + 2), every point used.
Object3D HullObject(int points, int triangles) {
    Object3D o;
    InitObject3D(&o);
    for (int i = 0; i < points; ++i) {
        Object3DPoint p;
        // The points climb a spiral around z, one radian and an eighth of a unit at each step.
        // Three neighbours are therefore never in line, and each triangle has an area and a proper
        // normal.
        p.x = int32_t(std::lround(std::cos(i) * kOne));
        p.y = int32_t(std::lround(std::sin(i) * kOne));
        p.z = i * kOne / 8;
        o.points.push_back(p);
    }
    for (int i = 0; i < triangles; ++i) {
        Object3DTriangle t;
        // The modulo lets the triangles outnumber the points: with 24 points, triangle 23 uses
        // points 23, 0 and 1. points must not be zero when triangles are asked for.
        for (int k = 0; k < 3; ++k) t.corner[k] = uint16_t((i + k) % points);
        o.triangles.push_back(t);
    }
    return o;
}

TEST_F(ObjectMeshTest, HullLimitsAreRefusedWithTheirTexts) {
    // The first row sits exactly on both limits and passes; the next two exceed one limit by one.
    // The last row has 5 points but no triangle, which shows that a point counts only when a
    // triangle uses it.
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
        // A mark from an earlier hull. A refused build must keep it, and a successful one must
        // replace it, since the count is then exactly that of the object's points.
        hull.points = {{9, 9, 9}};
        EXPECT_EQ(BuildPhysicsHull(&o, &hull, 2.0f, AllLayers), c.text);
        if (c.text == ": OK") {
            ASSERT_EQ(hull.points.size(), size_t(c.points));
            ASSERT_EQ(hull.faces.size(), size_t(c.triangles));
            // Point 3 has z = 3 / 8, and the scale of 2 makes it 0.75. The hull keeps the order of
            // the points.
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
    // With two levels the lowest is level 1, and both triangles are moved there.
    o.levelCount = 2;
    for (Object3DTriangle& t : o.triangles) t.level = 1;
    o.triangles.push_back(Object3DTriangle{}); // level 0, ignored
    o.points[0].flags = PointHasMirror;
    o.triangles[0].flags = TriangleMirrored;
    HullMesh mesh;
    CollectHullGeometry(&o, &mesh, 1, AllLayers);
    // Four points and the copy of point 0, the only one flagged. The two triangles become three
    // because the first is mirrored.
    EXPECT_EQ(mesh.vertices.size(), 5u);
    ASSERT_EQ(mesh.triangles.size(), 3u);
    // A copy stands right behind its original, so the order is point 0, its copy, then points 1 to
    // 3.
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
    // The copy at x = -2 widens the box to -2 to 2 and puts the centre at x = 0. Without it the
    // centre would lie at x = 1.
    o.points[0].x = 2 * kOne, o.points[0].flags = PointHasMirror;
    o.points[1].z = 4 * kOne;
    o.points[3].x = 100 * kOne; // used by no triangle
    o.triangles = {Tri(0, 1, 2)};
    FixedVector centre;
    int32_t radius;
    EXPECT_EQ(ObjectUsedBounds(&o, &centre, &radius), radius);
    EXPECT_EQ(centre, (FixedVector{0, 0, 2 * kOne}));
    // From the centre (0, 0, 2) to point 0 at (2, 0, 0) is sqrt(8) = 2.828 units, also half the
    // diagonal of the 4 by 4 box. Point 3 at x = 100 would make it far larger if it were counted.
    EXPECT_NEAR(radius, std::lround(std::hypot(4.0, 4.0) * kOne / 2), 1);
    FreeObject3D(&o);
}

} // namespace
