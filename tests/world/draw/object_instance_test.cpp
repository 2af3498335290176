// Library entries of the track world: their stored form and their meshes.

#include "tracks.h"

#include "core/base/fixed_math.h"
#include "core/base/tagged_stream.h"
#include "render/mesh_object.h"
#include "render/model/object3d.h"
#include "render/model/revolved.h"
#include "render/object_mesh.h"
#include "render/render_services.h"
#include "world/draw/world_draw.h"
#include "world/track_world.h"
#include "world/world_drawing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The entry as stored, without the stream header.
std::vector<uint8_t> Stored(const Duplicator& d) {
    // The header's length is measured, not assumed: h writes nothing but its header, and s uses
    // the same tag and version, so both headers are equally long. Cutting header.size() bytes off
    // the front of out leaves just what WriteDuplicator wrote.
    std::vector<uint8_t> out, header;
    TaggedStream h, s;
    CreateTaggedMemory(h, header, "TVNDUP", 1);
    CreateTaggedMemory(s, out, "TVNDUP", 1);
    WriteDuplicator(d, s);
    return std::vector<uint8_t>(out.begin() + std::ptrdiff_t(header.size()), out.end());
}

// Opens the bytes as a bare block, since Stored cut the header off, so the version 1 has to be
// passed by hand. What the reader consumed comes back in used, which lets a test notice a reader
// that stops short of the entry's end. The caller releases the returned entry with FreeDuplicator.
Duplicator ReadBack(const std::vector<uint8_t>& bytes, bool& ok, size_t& used) {
    TaggedStream s;
    OpenBlockMemory(s, bytes.data(), bytes.size());
    Duplicator d;
    ok = ReadDuplicator(d, s, 1);
    used = bytes.size() - TaggedRemaining(s);
    return d;
}

// The library's meshes are freed through the world's drawing services.
class ObjectInstanceTest : public ::testing::Test {
protected:
    void SetUp() override { InstallWorldDrawing(); }
    void TearDown() override { WorldDrawing = WorldDrawingServices{}; }
};

TEST_F(ObjectInstanceTest, TheExtraFloatsAddEightBytesAndKindTwoCarriesNoObject) {
    Duplicator plain;
    plain.scale = 0.5f;
    plain.physics = 1;
    Duplicator extra = plain;
    extra.flags = 2;
    std::vector<uint8_t> a = Stored(plain), b = Stored(extra);
    EXPECT_EQ(a.size(), 28u);
    EXPECT_EQ(b.size(), 36u);
    // Both forms have to give the same entry, and used must equal the full size: a reader that
    // ignored flag 2 would leave the 8 extra bytes (36 - 28) behind.
    for (const std::vector<uint8_t>* bytes : {&a, &b}) {
        bool ok;
        size_t used;
        Duplicator d = ReadBack(*bytes, ok, used);
        EXPECT_TRUE(ok);
        EXPECT_EQ(used, bytes->size());
        // Neither entry sets its kind, so 2 is what a new Duplicator starts with.
        EXPECT_EQ(d.kind, 2);
        EXPECT_EQ(d.scale, 0.5f);
        EXPECT_EQ(d.physics, 1);
        EXPECT_EQ(InstanceObjectName(d), nullptr);
        BuildInstanceMesh(d);
        EXPECT_EQ(d.mesh, nullptr);
        PhysicsHull hull;
        // No hull comes back although physics is 1, because there is no object to take points
        // from.
        EXPECT_EQ(BuildInstanceHull(d, &hull), nullptr);
        FreeDuplicator(d);
    }
}

TEST_F(ObjectInstanceTest, HullsFollowThePhysicsByteAndRefuseTooManyPoints) {
    InitTrigTables();
    Duplicator d;
    d.kind = 0;
    d.scale = 2;
    d.object = NewObject3D();
    // The points climb a helix of radius 1 in 16.16, one radian and 8192 (0.125) per step, so no
    // two coincide and they do not lie in one plane.
    for (int i = 0; i < 25; ++i) {
        Object3DPoint p;
        p.x = int32_t(std::lround(std::cos(i) * 65536));
        p.y = int32_t(std::lround(std::sin(i) * 65536));
        p.z = i * 8192;
        d.object->points.push_back(p);
    }
    // Triangle i takes points i to i + 2, so 23 triangles reach every point from 0 to 24.
    for (int i = 0; i < 23; ++i) {
        Object3DTriangle t;
        for (int k = 0; k < 3; ++k) t.corner[k] = uint16_t(i + k);
        d.object->triangles.push_back(t);
    }
    PhysicsHull hull;
    // Three points put in beforehand show that a refused build leaves the caller's hull as it was.
    hull.points.resize(3);
    EXPECT_EQ(BuildInstanceHull(d, &hull), nullptr); // the entry asks for no hull
    d.physics = 1;
    EXPECT_STREQ(BuildInstanceHull(d, &hull), ": No physics - More than 24 vertices in lowest LOD");
    EXPECT_EQ(hull.points.size(), 3u);
    // 24 points are the most that is accepted, so removing one of the 25 is enough. The last
    // triangle has to go with it before the next build, or its corner would index past the points.
    d.object->points.pop_back();
    d.object->triangles.pop_back(); // its corner 24 is gone
    EXPECT_STREQ(BuildInstanceHull(d, &hull), ": OK");
    ASSERT_EQ(hull.points.size(), 24u);
    // Point 1 lies at 8192 / 65536 = 0.125 and the scale is 2, so 0.25 is expected.
    EXPECT_FLOAT_EQ(hull.points[1].z, 2 * 0.125f); // at the entry's scale
    FreeDuplicator(d);
}

TEST_F(ObjectInstanceTest, RevolvedEntriesReadBackAndRebuildTheirMesh) {
    InitTrigTables();
    InitIdentityTransform();
    TrackWorld* w = NewWorld();
    AddRevolvedLibrary(w);
    w->materials.list.resize(4);
    for (TrackMaterial& m : w->materials.list) {
        m.rowCount = 1;
        m.placement[0] = m.placement[1] = 64;
        m.entries = {0x00FFFFFFu};
        m.columnEnds = {65536};
        m.cells = {0};
    }
    // The callbacks are global, so they are saved here and put back at the end for the tests that
    // follow.
    RenderServices saved = RenderCallbacks;
    RenderCallbacks.stripMaterial = LoadedStripMaterial;
    // LoadedStripMaterial reads the materials of the loaded world, so the world must be current
    // before the first mesh is built.
    CurrentWorld = w;
    ASSERT_EQ(w->duplicators.size(), 3u);
    // Each entry is compared with a copy read from its own bytes. The copy has its own revolved
    // object, so freeing it leaves the library's entry whole for the reset check below.
    for (Duplicator& made : w->duplicators) {
        std::vector<uint8_t> bytes = Stored(made);
        bool ok;
        size_t used;
        Duplicator d = ReadBack(bytes, ok, used);
        ASSERT_TRUE(ok);
        EXPECT_EQ(used, bytes.size());
        ASSERT_NE(d.revolved, nullptr);
        EXPECT_EQ(std::string(InstanceObjectName(d)), std::string(made.revolved->name));
        EXPECT_EQ(d.revolved->divisionCount, made.revolved->divisionCount);
        PhysicsHull hull;
        EXPECT_STREQ(BuildInstanceHull(d, &hull), ": OK") << made.revolved->name;
        BuildInstanceMesh(d);
        ASSERT_NE(d.mesh, nullptr);
        const auto& mesh = static_cast<const MeshObject&>(*d.mesh);
        // One ring of the profile's vertices per division, and strips between.
        EXPECT_EQ(mesh.vertices.size() % size_t(d.revolved->divisionCount), 0u);
        EXPECT_GE(mesh.vertices.size(), size_t(2 * d.revolved->divisionCount));
        EXPECT_GE(mesh.triangles.size(), size_t(d.revolved->divisionCount));
        // Copied out before the next build, which may replace the mesh that the reference above
        // points to.
        int32_t fullRadius = mesh.radius;
        d.scale = 0.5f;
        // Built again without freeing first: the halved radius shows that a second build follows
        // the new scale instead of keeping the old mesh. The tolerance of 2 allows for integer
        // rounding.
        BuildInstanceMesh(d);
        EXPECT_NEAR(d.mesh->radius, fullRadius / 2, 2) << made.revolved->name;
        // Freeing the mesh keeps the revolved object, so the build after it succeeds.
        // FreeDuplicator drops the object as well.
        FreeInstanceMesh(d);
        EXPECT_EQ(d.mesh, nullptr);
        BuildInstanceMesh(d);
        EXPECT_NE(d.mesh, nullptr);
        FreeDuplicator(d);
        EXPECT_EQ(d.revolved, nullptr);
    }
    // A device reset drops the library's meshes and keeps its objects.
    for (Duplicator& d : w->duplicators) BuildInstanceMesh(d);
    FreeDuplicatorObjects(w);
    for (const Duplicator& d : w->duplicators) {
        EXPECT_EQ(d.mesh, nullptr);
        EXPECT_NE(d.revolved, nullptr);
    }
    // Cleared before DeleteWorld so that the global does not point to a freed world.
    CurrentWorld = nullptr;
    RenderCallbacks = saved;
    DeleteWorld(w);
}

} // namespace
