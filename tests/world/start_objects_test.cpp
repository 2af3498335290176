#include "world_fixture.h"

#include "core/base/start_mode.h"
#include "render/model/object3d.h"
#include "world/path_follower.h"
#include "world/wind_lights.h"
#include "world/world_drawing.h"

#include <cstring>
#include <memory>
#include <numbers>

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
    int entry = AddLightEntry({{"L_RED1", 200},
                               {"l_red2", 200},
                               {"body", 200},
                               {"l_green", 200},
                               {"l_red3", 50},
                               {"l_red1", 90}});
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

// The lamps' colours are built into the gantry's model: a change of the
// lights drops the model so that it is built again, only where models are
// drawn.
TEST_F(StartObjectsTest, ChangingTheLightsDropsTheGantryModel) {
    static int released;
    released = 0;
    WorldDrawing.releaseDrawable = [](TrackDrawable*) { ++released; };
    int entry = AddLightEntry({{"l_red1", 200}, {"l_green", 200}});
    PlacedObject* gantry = AddLight(entry);
    Prepare();
    ASSERT_EQ(world->startLightObjectCount, 1);
    // An opaque marker stands for the built model; the hook above only counts.
    TrackDrawable* built = reinterpret_cast<TrackDrawable*>(gantry);
    struct Case {
        bool graphics;
        int dedicated;
        bool dropped;
    };
    for (Case c : {Case{true, kDedicatedNo, true}, Case{false, kDedicatedNo, false},
                   Case{true, kDedicatedYes, false}}) {
        (void)gantry->meshPart.release();
        gantry->meshPart.reset(built);
        released = 0;
        StartMode.graphics = c.graphics;
        StartMode.dedicated = c.dedicated;
        StartLightsOff(world);
        EXPECT_EQ(gantry->meshPart == nullptr, c.dropped) << c.graphics << c.dedicated;
        EXPECT_EQ(released, c.dropped ? 1 : 0);
    }
    StartMode = StartModeState{};
    (void)gantry->meshPart.release();
    WorldDrawing = WorldDrawingServices{};
}

// A change of configuration while red lamps are lit (a race's countdown
// left behind) puts every lamp out before the sets are found again: each
// keeps its own dark colour, none is taken lit for its off colour.
TEST_F(StartObjectsTest, ChangingTheConfigurationPutsTheLampsOut) {
    world->configs.resize(2);
    world->configs[1].path = world->configs[0].path;
    int entry = AddLightEntry({{"l_red1", 90}, {"l_red2", 90}, {"l_red3", 90}, {"l_green", 90}});
    AddLight(entry)->configMask = 0xFFFFFFFF;
    Prepare();
    std::vector<Object3DPart>& parts = world->duplicators[size_t(entry)].object->partTable.parts;
    for (int set = 0; set < 3; ++set) SetStartLightSet(world, set, 1);
    ASSERT_EQ(parts[1].red, 255);
    SelectTrackConfig(world, 2, 0);
    ASSERT_EQ(world->config, 2);
    ASSERT_EQ(world->startLightObjectCount, 1);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(parts[size_t(i)].red, 90) << parts[size_t(i)].name;
        EXPECT_EQ(parts[size_t(i)].flags, 0) << parts[size_t(i)].name;
    }
    for (int set = 0; set < 4; ++set) EXPECT_EQ(world->startLights[set].offColour[0], 90) << set;
}

// A route that does not close (a drag strip) is raced over one lap; a closed
// route or a path without route information leaves the race length.
TEST_F(StartObjectsTest, AnOpenRouteAsksForOneLap) {
    static int asked;
    OpenRouteHook = [] { ++asked; };
    struct Case {
        uint32_t flags;
        int asks;
    };
    for (Case c : {Case{PathRouteInfo, 1}, Case{PathRouteInfo | PathClosed, 0}, Case{0, 0}}) {
        asked = 0;
        world->configs[0].path.flags = c.flags;
        Prepare();
        EXPECT_EQ(asked, c.asks) << c.flags;
        EXPECT_EQ(world->statePath != nullptr, c.flags == (PathRouteInfo | PathClosed));
    }
    OpenRouteHook = nullptr;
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

TEST_F(StartObjectsTest, StartGridPositions) {
    EXPECT_EQ(StartPositionCount(world), 1); // neither grid nor markers
    FixedVector p;
    float h;
    GetStartPosition(world, p, h, 0);
    EXPECT_EQ(p.x, 0);
    EXPECT_EQ(h, 0);
    auto* g = Add(new StartGridObject(0, 0));
    g->width = 10;
    Prepare();
    EXPECT_EQ(StartPositionCount(world), 32); // 2 x 16
    struct Case {
        int flags, n;
        double x, y;
    } cases[] = {{0, 0, -5, 0}, {0, 1, 5, -8}, {0, 2, -5, -16}, {1, 0, 5, 0}, {1, 1, -5, -8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        g->gridFlags = c.flags;
        GetStartPosition(world, p, h, c.n);
        EXPECT_NEAR(p.x, c.x * M, 2);
        EXPECT_NEAR(p.y, c.y * M, 2);
    }
    GetStartPosition(world, p, h, 32);
    EXPECT_EQ(p.y, 0);
    // One column stands on the centre line.
    g->columns = 1;
    g->ElementPosition(3, p, h);
    EXPECT_EQ(p.x, 0);
    EXPECT_NEAR(p.y, -48 * M, 2);
    // A bend from row 4: rows 0..3 on the straight, row 4 at the bend start,
    // later rows on the curve towards the bend point, heading along it.
    g->columns = 2;
    g->gridFlags = 2;
    g->bendRow = 4;
    g->bendX = -60 * M;
    g->bendY = -160 * M;
    g->bendHeading = float(-std::numbers::pi / 2);
    g->ComputeBounds(world);
    g->ElementPosition(6, p, h);
    EXPECT_NEAR(p.x, -5 * M, 2);
    EXPECT_NEAR(p.y, -48 * M, 2);
    g->ElementPosition(8, p, h);
    EXPECT_NEAR(p.x, -5 * M, 2);
    EXPECT_NEAR(p.y, -64 * M, 2);
    EXPECT_NEAR(h, 0, 1e-4);
    FixedVector later;
    g->ElementPosition(20, later, h);
    EXPECT_LT(later.y, -64 * M);
    EXPECT_LT(later.x, -5 * M);
    EXPECT_LT(h, -0.05f); // turning from east
}

TEST_F(StartObjectsTest, SpeedLimitAreasAndPitBoxes) {
    EXPECT_EQ(PitSpeedLimit(world), 255);
    for (int i = 0; i < 9; ++i) {
        auto* a = Add(new AreaObject(20 * M, (10 + 5 * i) * M));
        a->speedLimit = uint8_t(i == 8 ? 20 : 60 + i);
        a->halfWidth = 2;
        a->halfLength = float(10 + i);
    }
    auto* none = Add(new AreaObject(-50 * M, 0));
    none->speedLimit = 0;
    Prepare();
    EXPECT_EQ(world->speedAreaCount, 8);
    EXPECT_EQ(PitSpeedLimit(world), 60);
    // The largest area comes first; a point on an edge is outside.
    EXPECT_EQ(FindSpeedLimitArea(world, 20 * M, 45 * M), world->objects[7]);
    EXPECT_EQ(FindSpeedLimitArea(world, 22 * M, 45 * M), nullptr);
    EXPECT_NE(FindSpeedLimitArea(world, 21 * M + M / 2, 45 * M), nullptr);
    EXPECT_EQ(FindSpeedLimitArea(world, -50 * M, 0), nullptr);
    // A pit box beside the path faces 30 degrees off the path towards it.
    auto* box = Add(new PlacedObject(4 * M, 45 * M));
    box->flagWord = 8 | PlacedMarker | PlacedPitBox;
    box->markerNumber = 1;
    box->heading = 2;
    Prepare();
    auto follower = std::make_unique<PathFollower>();
    FixedVector p;
    float h;
    EXPECT_TRUE(GetPitPosition(world, p, h, 0, follower.get(), false));
    EXPECT_EQ(p.x, 4 * M);
    EXPECT_EQ(follower->node, 4);
    EXPECT_NEAR(h, std::numbers::pi / 6, 1e-5);
    EXPECT_FALSE(GetPitPosition(world, p, h, 0, nullptr, false));
    EXPECT_EQ(h, 2);
    strcpy(world->siteCode, "IJ");
    box->flagWord &= ~PlacedOwnHeading;
    Prepare();
    GetPitPosition(world, p, h, 0, follower.get(), true);
    EXPECT_EQ(h, 2);
}

TEST_F(StartObjectsTest, CameraTrianglesAndViews) {
    int32_t points[4][2] = {{0, 0}, {10 * M, 0}, {0, 10 * M}, {10 * M, 10 * M}};
    memcpy(world->groundPoints, points, sizeof points);
    world->groundPointCount = 4;
    world->cameraTriangles[0] = {{0, 1, 2}, 5, 0.0f};
    world->cameraTriangles[1] = {{1, 3, 2}, 6, 0.0f};
    world->cameraTriangles[2] = {{0, 1, 2}, 7, 2.0f};
    world->cameraTriangleCount = 3;
    struct Case {
        double x, y, z;
        int camera;
    } cases[] = {{2, 2, 1, 5}, {8, 8, 1, 6}, {5, 5, 1, 5}, // the shared edge: the first
                 {2, 2, 3, 7}, {0, 5, 1, 5}, {-1, 5, 1, -1}, {2, 2, -1, -1}, {11, 11, 1, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + ", " + std::to_string(c.y));
        FixedVector p{int32_t(c.x * M), int32_t(c.y * M), int32_t(c.z * M)};
        EXPECT_EQ(FindCameraTriangle(world, p), c.camera);
    }
    auto* cam = Add(new CameraObject(0, 0));
    cam->height = 5;
    cam->zoom = 2;
    CameraView v = CameraObjectView(world, {0, 30 * M, 5 * M}, 0);
    ASSERT_TRUE(v.set);
    EXPECT_NEAR(v.fov, 1.0f, 1e-4f); // 15 x 2 / 30 m
    EXPECT_NEAR(v.direction[1], 1.0f, 1e-5f);
    EXPECT_EQ(v.position.z, 5 * M);
    EXPECT_FALSE(CameraObjectView(world, {0, 0, 50 * M}, 0).set); // straight down
    cam->cameraFlags = 4;
    EXPECT_NEAR(CameraObjectView(world, {0, 55 * M, 5 * M}, 0).fov, 1.5f, 1e-4f);
    EXPECT_NEAR(CameraObjectView(world, {0, 5 * M, 5 * M}, 0).fov, 1.0f, 1e-4f);
    EXPECT_NEAR(CameraObjectView(world, {0, 500 * M, 5 * M}, 0).fov, 2.0f, 1e-4f);
}

} // namespace
