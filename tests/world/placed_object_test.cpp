/*
 * Checks what a placed object takes from its library entry: bounds, the distances at which detail
 * levels switch, and the hull for physics. AddBox appends an entry to the world and returns its
 * index; Place makes an object with that index and computes its bounds. The entry must be complete
 * by then, because Place reads it at once.
 */
#include "world_fixture.h"

#include "model_builder.h"
#include "render/model/object_hull.h"
#include "render/model/revolved.h"
#include "tracks.h"

#include <cmath>

namespace {

// One metre in 16.16 fixed point.
constexpr int32_t M = 65536;

class PlacedObjectTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetUiTexts();
        InitTrigTables();
        world = NewWorld();
        CurrentWorld = world;
    }
    void TearDown() override { DeleteWorld(world); }
    // A library entry holding a box of the given half size (metres) whose
    // levels end at the given distances (metres).
    int AddBox(float half, std::vector<int> distances, int physics) {
        Duplicator d;
        d.kind = 0;
        d.physics = uint8_t(physics);
        d.object = new Object3D();
        ModelBuilder b(*d.object, "box", int(distances.size()));
        int part = b.AddSurface("side", b.AddTexture("grey", false), half, half);
        int p[4] = {b.Point({half, -half, 0}), b.Point({half, half, 0}),
                    b.Point({half, half, 2 * half}), b.Point({half, -half, 2 * half})};
        for (int level = 0; level < int(distances.size()); ++level) {
            b.Use(part, level);
            b.SideQuad(p[0], p[1], p[2], p[3]);
            b.SpanQuad(p[0], p[1]);
            b.SpanQuad(p[2], p[3]);
            // The product is a 32-bit int, so a distance must stay below 32768 m.
            d.object->farDistance[level] = distances[size_t(level)] * M;
        }
        b.Finish();
        world->duplicators.push_back(d);
        return int(world->duplicators.size()) - 1;
    }
    // Each call destroys the object placed before it, so an earlier reference must not be used
    // afterwards. Index -1 means no entry and leaves the bounds zero.
    PlacedObject& Place(int duplicator) {
        placed = std::make_unique<PlacedObject>(10 * M, 20 * M);
        placed->duplicator = int16_t(duplicator);
        placed->height = 1;
        placed->ComputeBounds(world);
        return *placed;
    }
    TrackWorld* world = nullptr;
    std::unique_ptr<PlacedObject> placed;
};

TEST_F(PlacedObjectTest, BoundsAndLevelDistancesFromTheLibraryEntry) {
    PlacedObject& none = Place(-1);
    EXPECT_EQ(none.boundsRadius, 0);
    EXPECT_EQ(none.boundsCentre.z, 0);
    // Distances far beyond 256 x radius are cut to it; the last level always.
    PlacedObject& box = Place(AddBox(1, {100, 5000, 9000}, 0));
    ASSERT_GT(box.boundsRadius, M);
    int32_t near = box.boundsRadius * 256;
    EXPECT_EQ(box.levelCount, 3);
    EXPECT_EQ(box.distanceLevels, 1);
    EXPECT_EQ(box.slots[0].switchDistance, 100 * M);
    EXPECT_EQ(box.slots[1].switchDistance, near);
    EXPECT_EQ(box.slots[2].switchDistance, near);
    EXPECT_EQ(box.rect[0], 10 * M);
    EXPECT_NEAR(box.boundsCentre.z, 2 * M, M / 8); // box centre 1 m up, placed 1 m up
    // A radius over 64 m counts as 64 m.
    PlacedObject& big = Place(AddBox(80, {30000}, 0));
    // 64 m x 256 is 16384 m, or 2^30 units, which fits int32_t; from a radius of 128 m the product
    // would overflow.
    EXPECT_EQ(big.slots[0].switchDistance, 0x400000 * 256);
    // A revolved entry gets at least five sides and is drawn at level 0.
    AddRevolvedLibrary(world);
    RevolvedObject* cone = world->duplicators.back().revolved;
    cone->divisionCount = 3;
    PlacedObject& tyres = Place(int(world->duplicators.size()) - 1);
    // The minimum is written into the shared library entry itself, not only into this object's
    // slot.
    EXPECT_EQ(cone->divisionCount, 5);
    EXPECT_EQ(tyres.distanceLevels, 0);
    EXPECT_EQ(tyres.slots[0].segments, 5);
    EXPECT_NEAR(tyres.boundsRadius, std::lround(std::hypot(0.3, 0.4) * M), 2);
    EXPECT_EQ(ModelLevelForDistance(tyres, 1 << 30), 0);
}

TEST_F(PlacedObjectTest, LevelsKeepTheirBandWithFivePerCentMargins) {
    PlacedObject& o = Place(AddBox(100, {100, 400, 1600}, 0));
    for (int i = 0; i < 3; ++i) o.slots[i].switchDistance = (i == 0 ? 100 : i == 1 ? 400 : 1600);
    // A level is chosen up to and including its switch distance: 100 gives 0, 101 gives 1, and
    // past the last comes -1. Level 1 is kept from 100 less 5% (95) to 400 plus 5% (420), so at 97
    // it stays although a fresh choice would give 0.
    struct Case {
        int32_t d;
        int level;
        bool keepsOne;
    } cases[] = {{0, 0, false},    {94, 0, false},   {95, 0, true},  {100, 0, true},
                 {101, 1, true},   {400, 1, true},   {420, 2, true}, {421, 2, false},
                 {1600, 2, false}, {1601, -1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.d);
        EXPECT_EQ(ModelLevelForDistance(o, c.d), c.level);
        EXPECT_EQ(ModelKeepsLevel(o, 1, c.d), c.keepsOne);
    }
    // Without distance levels the switch distances are ignored: 5000 lies past 1600 but gives 0,
    // not -1.
    o.distanceLevels = 0;
    EXPECT_EQ(ModelLevelForDistance(o, 5000), 0);
}

TEST_F(PlacedObjectTest, HullsOnlyForEntriesWithPhysics) {
    // Capturing starts before the first build, so the single line expected at the end also shows
    // that both box builds were silent.
    MessageCapture messages;
    EXPECT_FALSE(BuildPlacedObject(world, Place(AddBox(1, {100}, 0))));
    PlacedObject& box = Place(AddBox(1, {100}, 2));
    EXPECT_TRUE(BuildPlacedObject(world, box));
    ASSERT_NE(box.hull, nullptr);
    EXPECT_GE(box.hull->points.size(), 4u);
    // An entry whose lowest level has no triangles gets no hull and a line.
    Duplicator empty;
    empty.kind = 0;
    empty.physics = 1;
    empty.object = new Object3D();
    strcpy(empty.object->name, "bare");
    world->duplicators.push_back(empty);
    PlacedObject& bare = Place(int(world->duplicators.size()) - 1);
    EXPECT_FALSE(BuildPlacedObject(world, bare));
    EXPECT_EQ(bare.hull, nullptr);
    ASSERT_EQ(messages.lines().size(), 1u);
    // Searching from position 0 makes rfind a prefix test; the rest of the message is left open.
    EXPECT_EQ(messages.lines()[0].rfind("bare :", 0), 0u) << messages.lines()[0];
}

} // namespace
