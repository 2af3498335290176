#include "world_fixture.h"

#include "render/object3d.h"
#include "world/wind_lights.h"

#include <cstring>

namespace {

constexpr int32_t M = 65536;

// A world with one configuration whose path runs north along x = 0 and the
// objects the test adds; Prepare collects the start objects.
class StartObjectsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetUiTexts();
        world = NewWorld();
        world->configs.resize(1);
        for (int i = 0; i < 10; ++i) world->configs[0].path.nodes.push_back(TestNode(0, i * 10));
        world->configs[0].path.flags = PathClosed | PathRouteInfo;
        CurrentWorld = world;
    }
    void TearDown() override { DeleteWorld(world); }
    template <class T> T* Add(T* o) {
        world->objects[world->objectCount++] = o;
        return o;
    }
    void Prepare() {
        for (int i = 0; i < world->objectCount; ++i) world->objects[i]->ComputeBounds(world);
        PrepareStartObjects(world);
    }
    // A library entry whose 3D object has the named coloured parts.
    int AddLightEntry(std::vector<std::pair<const char*, uint8_t>> parts) {
        Duplicator d;
        d.kind = 0;
        d.object = new Object3D();
        for (auto& [name, level] : parts) {
            Object3DPart part;
            strcpy(part.name, name);
            part.red = part.green = level;
            part.blue = 10;
            d.object->partTable.parts.push_back(part);
        }
        world->duplicators.push_back(d);
        return int(world->duplicators.size()) - 1;
    }
    PlacedObject* AddLight(int duplicator) {
        auto* p = Add(new PlacedObject(0, 0));
        p->flagWord = 8 | PlacedStartLight;
        p->duplicator = int16_t(duplicator);
        return p;
    }
    TrackWorld* world = nullptr;
};

TEST_F(StartObjectsTest, StartLightPartsFollowTheirSets) {
    int entry = AddLightEntry({{"L_RED1", 200}, {"l_red2", 200}, {"body", 200}, {"l_green", 200},
                               {"l_red3", 50}, {"l_red1", 90}});
    AddLight(entry);
    AddLight(entry);
    Prepare();
    EXPECT_EQ(world->startLightDuplicator, entry);
    EXPECT_EQ(world->startLightObjectCount, 2);
    std::vector<Object3DPart>& parts = world->duplicators[size_t(entry)].object->partTable.parts;
    // A bright first red and green lamp is dimmed for its off colour.
    EXPECT_EQ(parts[0].red, 50);
    EXPECT_EQ(parts[0].green, 20);
    EXPECT_EQ(parts[3].green, 50);
    EXPECT_EQ(parts[1].red, 200); // only the first set's lamp
    ASSERT_EQ(world->startLights[0].materials[1], &parts[5].red);
    EXPECT_EQ(world->startLights[1].materials[0], &parts[1].red);
    SetStartLightSet(world, 0, 1);
    for (int i : {0, 5}) {
        EXPECT_EQ(parts[size_t(i)].red, 255);
        EXPECT_EQ(parts[size_t(i)].flags, 1);
    }
    EXPECT_EQ(parts[2].red, 200);
    SetStartLightSet(world, 0, 0);
    EXPECT_EQ(parts[5].red, 50);
    EXPECT_EQ(parts[5].flags, 0);
}

TEST_F(StartObjectsTest, StartLightsOfTwoEntriesAreDisabled) {
    int a = AddLightEntry({{"l_red1", 200}}), b = AddLightEntry({{"l_red1", 200}});
    AddLight(a);
    AddLight(b);
    AddLight(a);
    Prepare();
    EXPECT_EQ(world->startLightDuplicator, -2);
    EXPECT_EQ(world->startLightObjectCount, 1);
    // At most 16 objects show the lights.
    for (Duplicator& d : world->duplicators) FreeDuplicator(d);
    world->duplicators.clear();
    for (int i = 0; i < world->objectCount; ++i) delete world->objects[i];
    world->objectCount = 0;
    int c = AddLightEntry({});
    for (int i = 0; i < 17; ++i) AddLight(c);
    Prepare();
    EXPECT_EQ(world->startLightDuplicator, -2);
    EXPECT_EQ(world->startLightObjectCount, 16);
}

} // namespace
