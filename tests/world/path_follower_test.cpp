#include "world_fixture.h"

#include "core/base/race_random.h"
#include "core/base/start_mode.h"
#include "world/map_squares.h"
#include "world/path_follower.h"
#include "world/wind_lights.h"

#include <cmath>
#include <memory>
#include <numbers>

namespace {

// A world with one configuration whose path runs north along x = 0, one node
// every 10 m, drivable from -8 to 8 m; made current and prepared.
class FollowerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetUiTexts();
        world = NewWorld();
        world->configs.resize(1);
        world->schemes.resize(2);
        TrackPath& p = world->configs[0].path;
        p.lightMaps.resize(2);
        for (int i = 0; i < 10; ++i) p.nodes.push_back(TestNode(0, i * 10));
        CurrentWorld = world;
    }
    void TearDown() override { DeleteWorld(world); }
    TrackPath& Path() { return world->configs[0].path; }
    void Prepare(int32_t flags) {
        Path().flags = flags;
        PrepareStartObjects(world);
        BuildStaticSquares(world);
    }
    static FixedVector At(double x, double y) {
        return {int32_t(std::lround(x * 65536)), int32_t(std::lround(y * 65536)), 0};
    }
    TrackWorld* world = nullptr;
    std::unique_ptr<PathFollower> follower = std::make_unique<PathFollower>();
};

TEST_F(FollowerTest, FindsPointsWithinTwoMetresOfTheDrivableArea) {
    Prepare(PathClosed);
    struct Case {
        double x, y;
        int node;
    } cases[] = {
        {0, 15, 1},         {8 + 1.9, 15, 1}, {8 + 2.1, 15, -1}, {-8 - 1.9, 42, 4},
        {-8 - 2.1, 42, -1}, {0, 0, 0},        {0, 85, 8},        {0, -3, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + ", " + std::to_string(c.y));
        EXPECT_EQ(PathFollowerFindPosition(*follower, At(c.x, c.y), false), c.node);
        EXPECT_EQ(follower->node, c.node);
        EXPECT_EQ(follower->lost, c.node < 0);
    }
    // An open path ends at its last node.
    Prepare(0);
    EXPECT_EQ(PathFollowerFindPosition(*follower, At(0, 95), false), -1);
    EXPECT_EQ(PathFollowerFindPosition(*follower, At(0, 85), false), 8);
    EXPECT_EQ(PathFollowerNextNode(*follower), 9);
    EXPECT_EQ(PathNextNode(*follower, 9), 0);
}

TEST_F(FollowerTest, PathsThatCannotBeFollowed) {
    Prepare(PathClosed);
    MessageCapture messages;
    Path().lightMaps.resize(3);
    EXPECT_EQ(PathFollowerFindPosition(*follower, At(0, 15), true), -1);
    EXPECT_TRUE(follower->lost);
    Path().lightMaps.resize(2);
    EXPECT_EQ(PathFollowerFindPosition(*follower, At(50, 15), true), -1);
    EXPECT_EQ(PathFollowerEnsurePosition(*follower, At(0, 15)), 1); // stays lost
    CurrentWorld = nullptr;
    EXPECT_EQ(PathFollowerReset(*follower), nullptr);
    EXPECT_EQ(PathFollowerFindPosition(*follower, At(0, 15), true), -1);
    CurrentWorld = world;
    PathFollowerReset(*follower);
    EXPECT_EQ(PathFollowerEnsurePosition(*follower, At(0, 15)), 0);
    EXPECT_EQ(follower->node, 1);
    const std::vector<std::string> expected = {"BUG : Path has wrong number of light schemes",
                                               "Follower could not find position"};
    EXPECT_EQ(messages.lines(), expected);
}

TEST_F(FollowerTest, MapsStartFromTheFileObjectsAndTheListsPassed) {
    Prepare(PathClosed);
    for (int i = 0; i < 100; ++i) world->objects[world->objectCount++] = new AreaObject(0, 0);
    world->layoutObjectCount = 10;
    PathFollowerReset(*follower);
    for (const uint8_t* map : follower->maps) {
        EXPECT_EQ(map[89], 0);
        EXPECT_EQ(map[90], 0xFF);
        EXPECT_EQ(map[FollowerMapSize - 1], 0xFF);
    }
    Path().lists[0].entries = {{5, 0x0F, 0}};
    Path().nodes[0].lists[0].entries = {{5, 0x03, 0}};
    Path().nodes[2].lists[0].entries = {{5, 0x30, 0}};
    Path().nodes[2].lists[2].entries = {{7, 0x80, 0}};
    Path().nodes[5].lists[0].entries = {{5, 0xFF, 0}}; // not passed yet
    ASSERT_EQ(PathFollowerFindPosition(*follower, At(0, 25), true), 2);
    EXPECT_EQ(follower->maps[0][5], 0x0F ^ 0x03 ^ 0x30);
    EXPECT_EQ(follower->maps[2][7], 0x80);
    PathFollowerApplyLights(*follower, 5);
    EXPECT_EQ(follower->maps[0][5], uint8_t(~(0x0F ^ 0x03 ^ 0x30)));
}

TEST_F(FollowerTest, MapSquareGeometryAndStaticLists) {
    // A short path: squares stay at their 10 m minimum and the grid reaches
    // beyond the track.
    Prepare(PathClosed);
    EXPECT_EQ(world->grid.sizeX, MinMapSquareSize);
    EXPECT_EQ(world->grid.sizeY, MinMapSquareSize);
    EXPECT_EQ(world->grid.endX - world->grid.originX, 16 * MinMapSquareSize);
    // The objects' box always holds the origin; the path's box (x from -28
    // to 28, y from 0 to 90) cuts it.
    auto* wide = new CurvedSurfaceObject();
    wide->surfaceFlags = 1; // a surface that extends the world
    wide->rect[0] = -1000 << 16;
    wide->rect[1] = 1000 << 16;
    wide->rect[2] = -100 << 16;
    wide->rect[3] = 1000 << 16;
    world->objects[world->objectCount++] = wide;
    auto* post = new PlacedObject(15 << 16, 15 << 16);
    post->obstacleRadius = 100; // 1 m
    world->objects[world->objectCount++] = post;
    Prepare(PathClosed);
    EXPECT_EQ(world->grid.originX, -28 << 16);
    EXPECT_EQ(world->grid.originY, 0);
    EXPECT_EQ(world->grid.sizeX, MinMapSquareSize);
    int x0, x1, y0, y1;
    struct Case {
        double x, y, r;
        int inside, x0, x1, y0, y1;
    } cases[] = {
        {-30, 5, 1, 1, 0, 0, 0, 0},   // reaches into the first column's reach
        {-40, 5, 1, 0, 0, 0, 0, 0},   // wholly left of the grid
        {0, 5, 15, 1, 1, 4, 0, 2},    // columns from -28: 13 / 10 = 1 .. 43 / 10 = 4
        {500, 500, 1, 0, 0, 0, 0, 0}, // beyond the end
        {0, 150, 50, 1, 0, 7, 10, 15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + ", " + std::to_string(c.y));
        int in = WorldSquareRange(world, x0, x1, y0, y1, int32_t(c.x * 65536), int32_t(c.y * 65536),
                                  int32_t(c.r * 65536));
        ASSERT_EQ(in, c.inside);
        if (!in) continue;
        EXPECT_EQ(x0, c.x0);
        EXPECT_EQ(x1, c.x1);
        EXPECT_EQ(y0, c.y0);
        EXPECT_EQ(y1, c.y1);
    }
    // The wide surface touches every square; the post's obstacle square (1 m
    // each way of (15, 15), 43 m and 15 m from the origin) lies in column 4,
    // row 1.
    int count = 0;
    for (int s = 0; s < MapSquareCount; ++s) {
        SquareBoundsEntries(world, s, count);
        EXPECT_EQ(count, 1) << s;
        SquareObstacleEntries(world, s, count);
        EXPECT_EQ(count, s == 1 * 16 + 4 ? 1 : 0) << s;
    }
    const TrackObject* const* entries = SquareObstacleEntries(world, 20, count);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(entries[0], post);
}

TEST_F(FollowerTest, MovableObjectsTakeAndFreeTheirNodes) {
    Prepare(PathClosed);
    EXPECT_EQ(BuildObjectGrid(world, nullptr, 0), 0);
    EXPECT_TRUE(world->grid.pool.empty());
    // Squares of 10 m: a body of 7 m radius at (45, 80) from the origin
    // covers columns 3..5 and rows 7..8.
    auto* cone = new PlacedObject(0, 0);
    auto* far = new PlacedObject(0, 0);
    world->objects[world->objectCount++] = cone;
    world->objects[world->objectCount++] = far;
    int32_t ox = world->grid.originX, oy = world->grid.originY;
    MovableBody bodies[2] = {{cone, ox + (45 << 16), oy + (80 << 16), 7.0f},
                             {far, ox + (1000 << 16), oy, 1.0f}};
    ASSERT_EQ(BuildObjectGrid(world, bodies, 2), 1);
    ASSERT_EQ(world->grid.movable.size(), 1u);
    auto used = [&] {
        int n = 0;
        for (const MapSquareNode& node : world->grid.pool) n += node.object != nullptr;
        return n;
    };
    EXPECT_EQ(used(), 6); // columns 3..5, rows 7..8
    for (int j = 7; j <= 8; ++j)
        for (int i = 3; i <= 5; ++i) {
            int head = world->grid.heads[j * 16 + i];
            ASSERT_GE(head, 0);
            EXPECT_EQ(world->grid.pool[size_t(head)].object, cone);
        }
    RemoveFromMapSquares(world, bodies[0]);
    EXPECT_EQ(used(), 0);
    for (int32_t head : world->grid.heads) EXPECT_EQ(head, -1);
    // Adding the same body again and again fills the pool; the search for a
    // free node then ends with a message instead of running forever.
    MessageCapture messages;
    int added = 0;
    while (AddToMapSquares(world, bodies[0]) && added < 100) ++added;
    EXPECT_LT(added, 100);
    EXPECT_EQ(messages.lines().size(), 1u);
    ClearObjectGrid(world);
    EXPECT_TRUE(world->grid.pool.empty());
    for (int32_t head : world->grid.heads) EXPECT_EQ(head, -1);
    // A radius from a bad file, however large, asks for at most the whole
    // grid; a negative one for a single square.
    MovableBody huge[3] = {{cone, ox, oy, 1.0e4f}, {far, ox, oy, -1.0e30f}, {far, ox, oy, 3.0e38f}};
    BuildObjectGrid(world, huge, 3);
    EXPECT_LE(world->grid.pool.size(), size_t(3 * MapSquareCount));
    EXPECT_GE(used(), MapSquareCount);
    ClearObjectGrid(world);
}

class WindTest : public ::testing::Test {
protected:
    void SetUp() override {
        world = NewWorld();
        world->configs.resize(1);
        TrackPath& p = world->configs[0].path;
        p.flags = PathClosed | PathRouteInfo;
        for (int i = 0; i < 4; ++i) p.nodes.push_back(TestNode(0, i * 10));
        PrepareStartObjects(world);
        RaceRandomState = 1234;
    }
    void TearDown() override { DeleteWorld(world); }
    // Steps until the start lights reach state, returning the elapsed time
    // of the step that switched them.
    uint32_t TimeOf(int state) {
        for (int step = 0; step < 10000; ++step) {
            uint32_t at = world->startLightElapsed;
            StepWorld(world);
            if (world->startLightState == state) return at;
        }
        return UINT32_MAX;
    }
    TrackWorld* world = nullptr;
};

TEST_F(WindTest, StartLightsKeepTheirTimes) {
    struct Case {
        int countdown;
        bool delayAllowed;
    } cases[] = {{3, true}, {5, false}, {8, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.countdown);
        WindRaceStart race{c.countdown, 0, false, c.delayAllowed};
        ResetWind(world, &race);
        EXPECT_EQ(world->startLightState, 0);
        int32_t d = world->startLightDelay;
        EXPECT_GE(d, 0);
        EXPECT_LT(d, 3000);
        if (!c.delayAllowed || c.countdown == 3) {
            EXPECT_EQ(d, 0);
        }
        // Each switch happens at the first 10 ms step at or after its time.
        uint32_t first = uint32_t(c.countdown * 1000 - 3000 - d + 9) / 10 * 10;
        EXPECT_EQ(TimeOf(1), first);
        EXPECT_EQ(TimeOf(2), first + 1000);
        EXPECT_EQ(TimeOf(3), first + 2000);
        EXPECT_EQ(TimeOf(4), uint32_t(c.countdown * 1000)); // green keeps its time
    }
    // Without a race the lights idle on green.
    world->startLightState = 2;
    ResetWind(world, nullptr);
    EXPECT_EQ(world->startLightState, 4);
    EXPECT_EQ(world->windStrength, 0);
}

TEST_F(WindTest, WindStaysWithinItsBounds) {
    constexpr float Pi = std::numbers::pi_v<float>;
    for (int setting : {0, 1, 2}) {
        for (int seed : {0, 1, 20000, 65535}) {
            SCOPED_TRACE(std::to_string(setting) + " " + std::to_string(seed));
            RaceRandomState = uint16_t(seed);
            WindRaceStart race{5, setting, false, false};
            ResetWind(world, &race);
            float base = world->windStrength, direction = world->windDirection;
            if (setting == 0) {
                EXPECT_EQ(base, 0);
            }
            if (setting == 1) {
                EXPECT_GE(base, 1.0f);
                EXPECT_LE(base, 6.6665f);
            }
            if (setting == 2) {
                EXPECT_GE(base, 6.6665f);
                EXPECT_LE(base, 13.333f);
            }
            EXPECT_GE(direction, -Pi);
            EXPECT_LE(direction, Pi);
            for (int step = 0; step < 3000; ++step) {
                StepWorld(world);
                ASSERT_GE(world->windStrength, base * 0.667f - 1e-4f);
                ASSERT_LE(world->windStrength, base * 1.333f + 1e-4f);
                ASSERT_LE(std::fabs(world->windDirection - direction), Pi / 6 + 1e-5f);
                float length = std::hypot(world->windX, world->windY);
                ASSERT_NEAR(length, world->windStrength, 1e-3f);
            }
        }
    }
    // Online the host's wind arrives by packet.
    WindRaceStart online{5, 2, true, true};
    ResetWind(world, &online);
    EXPECT_EQ(world->windStrength, 0);
    SetWind(world, 4, Pi / 2);
    EXPECT_NEAR(world->windX, 4, 1e-5f);
    EXPECT_NEAR(world->windY, 0, 1e-5f);
    EXPECT_FLOAT_EQ(world->windBaseRoot, 2);
}

} // namespace
