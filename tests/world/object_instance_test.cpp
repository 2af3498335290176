// Library entries of the track world: their stored form and their meshes.

#include "tracks.h"

#include "core/base/fixed_math.h"
#include "core/base/tagged_stream.h"
#include "render/mesh_object.h"
#include "render/object3d.h"
#include "render/object_mesh.h"
#include "render/revolved.h"
#include "world/track_world.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// The entry as stored, without the stream header.
std::vector<uint8_t> Stored(const Duplicator& d) {
    // An empty stream with the same magic and version yields the header alone; its length is what
    // the return cuts from the front of out. Both streams must be created alike for that to hold.
    std::vector<uint8_t> out, header;
    TaggedStream h, s;
    CreateTaggedMemory(h, header, "TVNDUP", 1);
    CreateTaggedMemory(s, out, "TVNDUP", 1);
    WriteDuplicator(d, s);
    return std::vector<uint8_t>(out.begin() + std::ptrdiff_t(header.size()), out.end());
}

// The bytes carry no header, so they are opened as a bare block and version 1 is passed by hand.
// used lets a caller notice a reader that stops short. The caller frees the returned entry.
Duplicator ReadBack(const std::vector<uint8_t>& bytes, bool& ok, size_t& used) {
    TaggedStream s;
    OpenBlockMemory(s, bytes.data(), bytes.size());
    Duplicator d;
    ok = ReadDuplicator(d, s, 1);
    used = bytes.size() - TaggedRemaining(s);
    return d;
}

TEST(ObjectInstanceTest, TheExtraFloatsAddEightBytesAndKindTwoCarriesNoObject) {
    Duplicator plain;
    plain.scale = 0.5f;
    plain.physics = 1;
    Duplicator extra = plain;
    extra.flags = 2;
    std::vector<uint8_t> a = Stored(plain), b = Stored(extra);
    // Flag 2 adds two 4-byte floats, which takes the entry from 28 to 36 bytes.
    EXPECT_EQ(a.size(), 28u);
    EXPECT_EQ(b.size(), 36u);
    for (const std::vector<uint8_t>* bytes : {&a, &b}) {
        bool ok;
        size_t used;
        Duplicator d = ReadBack(*bytes, ok, used);
        EXPECT_TRUE(ok);
        EXPECT_EQ(used, bytes->size());
        EXPECT_EQ(d.kind, 2);
        EXPECT_EQ(d.scale, 0.5f);
        EXPECT_EQ(d.physics, 1);
        EXPECT_EQ(InstanceObjectName(d), nullptr);
        // Without an object there is nothing to build from, so the mesh stays null.
        BuildInstanceMesh(d);
        EXPECT_EQ(d.mesh, nullptr);
        FreeDuplicator(d);
    }
}

TEST(ObjectInstanceTest, RevolvedEntriesReadBackAndRebuildTheirMesh) {
    InitTrigTables();
    InitIdentityTransform();
    TrackWorld* w = NewWorld();
    AddRevolvedLibrary(w);
    ASSERT_EQ(w->duplicators.size(), 3u);
    // made stays in the world's library; d is read from its bytes as a separate entry and has to
    // be freed in each round.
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
        EXPECT_STREQ(RevolvedObjectBuildPhysics(d.revolved, &hull, d.scale), ": OK")
            << made.revolved->name;
        BuildInstanceMesh(d);
        ASSERT_NE(d.mesh, nullptr);
        // Freeing the mesh leaves the revolved source in place, which is why a second build works.
        // FreeDuplicator then clears the source too.
        FreeInstanceMesh(d);
        EXPECT_EQ(d.mesh, nullptr);
        BuildInstanceMesh(d);
        EXPECT_NE(d.mesh, nullptr);
        FreeDuplicator(d);
        EXPECT_EQ(d.revolved, nullptr);
    }
    DeleteWorld(w);
}

} // namespace
