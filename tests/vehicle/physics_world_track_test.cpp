#include "vehicle/physics_world_track.h"

#include "allocation_count.h"
#include "core/base/ui_text.h"
#include "physics_fixture.h"
#include "platform/files.h"
#include "world/map_squares.h"
#include "world/track_object.h"
#include "world/track_world.h"
#include "world/world.h"
#include "world/world_queries.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>

namespace {

constexpr int32_t M = 65536;

// The generated Dunmere from the default data folder; its start straight runs
// north along x = 0 from the origin.
class DunmereTrack : public ::testing::Test {
protected:
    void SetUp() override {
        ResetUiTexts();
        previous = std::filesystem::current_path().string();
        ASSERT_TRUE(platform::ChangeWorkingFolder(TVN_RUNTIME_DIR));
        world = NewWorld();
        ASSERT_EQ(OpenTrackWorld(world, "Dunmere", "UO", 0, 0, 1, 0, 0), 1);
        while (!LoadTrackWorldStep(world)) {
        }
        ASSERT_FALSE(world->failed);
        CurrentWorld = world;
    }
    void TearDown() override {
        CurrentPhysicsScene = PhysicsScene{};
        ClearActivePhysicsSet();
        DeleteWorld(world);
        platform::ChangeWorkingFolder(previous);
    }

    // A box dropped from 1 m above the road at (x, y) metres, stepped for
    // steps; the hash of the body after every step.
    std::vector<uint64_t> Drop(PhysicsObject& box, float x, float y, int steps, long& allocations) {
        WorldPhysicsTrack track(world);
        CurrentPhysicsScene = PhysicsScene{};
        CurrentPhysicsScene.track = &track;
        int32_t road = VerticalRayHit(ToFixed(x), ToFixed(y), 0, true);
        BuildBox(box, {0.4f, 0.5f, 0.3f}, 8.0f, {ToFixed(x), ToFixed(y), road + ToFixed(1.3f)});
        box.collides = box.awake = 1;
        PhysicsSet set;
        PhysicsSetInit(set);
        SetActivePhysicsSet(&set);
        PhysicsSetAdd(set, &box);
        std::vector<uint64_t> hashes;
        std::vector<PhysicsObject*> bodies = {&box};
        allocations = 0;
        for (int s = 0; s < steps; ++s) {
            long before = Allocations;
            PhysicsWorldStep(set, 2);
            allocations += Allocations - before;
            hashes.push_back(HashBodies(bodies));
        }
        ClearActivePhysicsSet();
        CurrentPhysicsScene = PhysicsScene{};
        return hashes;
    }

    std::string previous;
    TrackWorld* world = nullptr;
};

TEST_F(DunmereTrack, ABoxDroppedOnTheRoadRestsAtTheProbedHeightTheSameEveryRun) {
    for (float y : {50.0f, 203.7f}) {
        SCOPED_TRACE(y);
        PhysicsObject first, second;
        long allocations = 0, again = 0;
        std::vector<uint64_t> a = Drop(first, 1.5f, y, 400, allocations);
        std::vector<uint64_t> b = Drop(second, 1.5f, y, 400, again);
        EXPECT_EQ(a, b);
        EXPECT_EQ(allocations, 0);
        int32_t road = VerticalRayHit(first.position.x, first.position.y, 0, true);
        ASSERT_GT(road, M); // well above the plane z = 0 a missed road would give
        // The bottom face sits on the road with a steady spring depth of a
        // few millimetres, level, and still.
        double bottom = double(first.position.z) / M - 0.3;
        EXPECT_NEAR(bottom, double(road) / M, 0.01);
        EXPECT_LT(double(road) / M - bottom, 0.01);
        EXPECT_GT(first.orientation.m[2][2], 0.999f);
        EXPECT_LT(Dot(first.velocity, first.velocity), 1e-4f);
        EXPECT_NEAR(double(first.position.x) / M, 1.5, 0.05);
    }
}

TEST_F(DunmereTrack, ShapesAndObstaclesComeFromTheMapSquaresAroundTheCircle) {
    WorldPhysicsTrack track(world);
    EXPECT_EQ(track.Gravity(), world->gravity);
    world->windX = 2.5f;
    world->windY = -1.0f;
    Vec3 wind = track.Wind();
    EXPECT_EQ(wind.x, 2.5f);
    EXPECT_EQ(wind.y, -1.0f);
    EXPECT_EQ(wind.z, 0.0f);

    const TrackObject* shapes[64];
    int n = track.CollectShapes(0, 50 * M, 40 * M, shapes, 64);
    ASSERT_GT(n, 1);
    for (int i = 0; i < n; ++i) {
        const TrackObject* o = shapes[i];
        EXPECT_TRUE(o->rect[0] < 40 * M && o->rect[1] > -40 * M && o->rect[2] < 90 * M &&
                    o->rect[3] > 10 * M);
        for (int k = 0; k < i; ++k) EXPECT_NE(shapes[k], o);
    }
    // A smaller max keeps the first of the same order.
    const TrackObject* few[2];
    ASSERT_EQ(track.CollectShapes(0, 50 * M, 40 * M, few, 2), 2);
    EXPECT_EQ(few[0], shapes[0]);
    EXPECT_EQ(few[1], shapes[1]);
    // The road under the point holds it; a point far off it is held by none.
    bool held = false;
    for (int i = 0; i < n; ++i) held = held || track.ShapeTouchesCircle(shapes[i], 0, 50 * M, M);
    EXPECT_TRUE(held);
    for (int i = 0; i < n; ++i) EXPECT_FALSE(track.ShapeTouchesCircle(shapes[i], 0, 5000 * M, M));
    // Beyond the grid there is nothing.
    EXPECT_EQ(track.CollectShapes(20000 * M, 20000 * M, M, shapes, 64), 0);
    PhysicsObstacle obstacles[16];
    EXPECT_EQ(track.CollectObstacles(20000 * M, 20000 * M, M, obstacles, 16), 0);

    // A downward segment through the road: the road's point and material,
    // and a smaller fraction does not replace a larger one.
    ContactHit hit;
    FixedVector p = {0, 50 * M, -20 * M};
    for (int i = 0; i < n; ++i) track.ShapeSegmentTest(shapes[i], p, {0, 0, -80 * M}, hit, nullptr);
    ASSERT_GT(hit.fraction, 0);
    ASSERT_NE(hit.material, nullptr);
    EXPECT_STREQ(hit.material->name, "road");
    EXPECT_EQ(hit.object, nullptr);
    EXPECT_NEAR(hit.point.z, VerticalRayHit(0, 50 * M, 0, true), 1);
    EXPECT_GT(hit.normal.z, 0.99f);
    ContactHit larger;
    larger.fraction = 0x10000;
    for (int i = 0; i < n; ++i)
        track.ShapeSegmentTest(shapes[i], p, {0, 0, -80 * M}, larger, nullptr);
    EXPECT_EQ(larger.fraction, 0x10000);
    EXPECT_EQ(larger.material, nullptr);
}

TEST_F(DunmereTrack, ObstaclesAreFoundOnceWhereTheirSquareOverlapsTheCircle) {
    const MapSquareGrid& g = world->grid;
    int32_t edgeX = g.originX + g.sizeX, y = g.originY + g.sizeY / 2;
    TrackObject* post = nullptr;
    for (int k = 0; k < world->objectCount && !post; ++k)
        if (ObjectActive(world, world->objects[k])) post = world->objects[k];
    ASSERT_NE(post, nullptr);
    // On the line between two squares, so that both list it.
    post->x = edgeX;
    post->y = y;
    post->obstacleRadius = 50;
    BuildStaticSquares(world);
    WorldPhysicsTrack track(world);
    PhysicsObstacle out[8];
    const struct {
        double offset; ///< metres east of the post, radius 1 m
        int found;
    } cases[] = {{0, 1}, {-1.49, 1}, {1.49, 1}, {1.5, 0}, {-1.5, 0}, {30, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.offset);
        int n = track.CollectObstacles(edgeX + int32_t(std::lround(c.offset * M)), y, M, out, 8);
        ASSERT_EQ(n, c.found);
        if (n) {
            EXPECT_EQ(out[0].x, edgeX);
            EXPECT_EQ(out[0].y, y);
            EXPECT_EQ(out[0].radiusCm, 50);
        }
    }
    EXPECT_EQ(track.CollectObstacles(edgeX, y, M, out, 0), 0);
}

TEST_F(DunmereTrack, RestingBodiesAreFoundThroughTheSquaresTheyAreLinkedIn) {
    const MapSquareGrid& g = world->grid;
    // A box on the line between the first two columns covers both squares.
    int32_t edgeX = g.originX + g.sizeX, y = g.originY + g.sizeY / 2;
    PlacedObject cone(edgeX, y);
    PhysicsObject box, unowned;
    BuildBox(box, {0.2f, 0.2f, 0.2f}, 1.0f, {edgeX, y, 0});
    BuildBox(unowned, {0.2f, 0.2f, 0.2f}, 1.0f, {edgeX, y, 0});
    box.owner = &cone;
    MovableBody placed = {&cone, edgeX, y, box.radius};
    ASSERT_EQ(BuildObjectGrid(world, &placed, 1), 1);
    WorldPhysicsTrack track(world);
    PhysicsObject* bodies[2] = {&box, &unowned};
    track.SetMovableBodies(bodies, 2);
    EXPECT_EQ(track.MovableCount(), 2);
    EXPECT_EQ(track.MovableBody(0), &box);

    auto near = [&](int32_t x, int32_t yy) {
        PhysicsObject* out[8];
        int n = track.CollectRestingBodies(x, yy, 2 * M, out, 8);
        return std::vector<PhysicsObject*>(out, out + n);
    };
    using Found = std::vector<PhysicsObject*>;
    EXPECT_EQ(near(edgeX, y), Found{&box}); // once, though two squares hold it
    EXPECT_EQ(near(edgeX + g.sizeX * 3, y), Found{});
    // Unlinking removes it where the grid registered it; linking puts it
    // where it now lies.
    track.UnlinkResting(box);
    EXPECT_EQ(near(edgeX, y), Found{});
    box.position.x = edgeX + g.sizeX * 3;
    track.LinkResting(box);
    EXPECT_EQ(near(edgeX + g.sizeX * 3, y), Found{&box});
    EXPECT_EQ(near(edgeX, y), Found{});
    // Linking again moves rather than doubles it.
    box.position.x = edgeX;
    track.LinkResting(box);
    EXPECT_EQ(near(edgeX, y), Found{&box});
    EXPECT_EQ(near(edgeX + g.sizeX * 3, y), Found{});
    track.UnlinkResting(box);
    track.UnlinkResting(box);
    EXPECT_EQ(near(edgeX, y), Found{});
    ClearObjectGrid(world);
}

TEST_F(DunmereTrack, ConesRestInPlaceUntilKnockedAndAreRebuiltThere) {
    WorldPhysicsTrack track(world);
    ASSERT_EQ(track.BuildMovableBodies(), 11);
    ASSERT_EQ(track.MovableCount(), 11);
    PhysicsObject* cone = nullptr;
    for (int i = 0; i < track.MovableCount(); ++i) {
        PhysicsObject* body = track.MovableBody(i);
        ASSERT_NE(body, nullptr);
        auto* object = static_cast<PlacedObject*>(body->owner);
        ASSERT_NE(object, nullptr);
        SCOPED_TRACE(object->duplicator);
        EXPECT_FALSE(body->awake);
        EXPECT_TRUE(body->collides);
        // Cones of about 2 kg, tyre stacks of about 30 kg, each standing on
        // the surface at its placed position.
        bool isCone = object->duplicator == 0;
        EXPECT_GT(body->mass, isCone ? 1.0f : 20.0f);
        EXPECT_LT(body->mass, isCone ? 3.0f : 50.0f);
        EXPECT_EQ(body->position.x, object->x);
        EXPECT_EQ(body->position.y, object->y);
        EXPECT_NEAR(body->position.z, VerticalRayHit(object->x, object->y, 0, true), M / 100);
        PhysicsObject* found[16];
        int n = track.CollectRestingBodies(object->x, object->y, M / 4, found, 16);
        EXPECT_NE(std::find(found, found + n, body), found + n);
        if (isCone && !cone) cone = body;
    }
    ASSERT_NE(cone, nullptr);
    auto* placed = static_cast<PlacedObject*>(cone->owner);
    const FixedVector home = cone->position;

    CurrentPhysicsScene = PhysicsScene{};
    CurrentPhysicsScene.track = &track;
    PhysicsObject pusher;
    // The cones stand on the left-hand run-off: pushed from the road side.
    int32_t ground = VerticalRayHit(home.x + 3 * M, home.y, 0, true);
    BuildBox(pusher, {0.5f, 0.5f, 0.4f}, 20.0f,
             {home.x + 3 * M, home.y + M / 20, ground + ToFixed(0.41f)});
    pusher.collides = pusher.awake = 1;
    pusher.velocity = {-6, 0, 0};
    PhysicsSet set;
    PhysicsSetInit(set);
    SetActivePhysicsSet(&set);
    PhysicsSetAdd(set, &pusher);
    uint32_t step = 1;
    long allocations = 0;
    auto run = [&](int steps, auto until) {
        for (int i = 0; i < steps && !until(); ++i, ++step) {
            CurrentPhysicsScene.raceStep = step;
            long before = Allocations;
            PhysicsWorldStep(set, 2);
            allocations += Allocations - before;
        }
    };
    run(300, [&] { return cone->awake != 0; });
    ASSERT_TRUE(cone->awake);
    EXPECT_EQ(placed->displaced, 1);
    // Unlinked while it moves; the other cones stay.
    PhysicsObject* found[16];
    int n = track.CollectRestingBodies(home.x, home.y, M / 4, found, 16);
    EXPECT_EQ(std::find(found, found + n, cone), found + n);
    EXPECT_GT(n, 0);
    run(50, [] { return false; });
    PhysicsSetRemove(set, &pusher);
    run(3000, [&] { return cone->awake == 0; });
    ASSERT_FALSE(cone->awake);
    EXPECT_FALSE(cone->position == home);
    // Taken out of play eight periods after the knock, then put back at its
    // place at rest, linked there, without allocating.
    run(1100, [&] { return placed->displaced == 0; });
    EXPECT_EQ(placed->displaced + placed->restorable, 0);
    EXPECT_EQ(cone->position, home);
    EXPECT_FALSE(cone->awake);
    EXPECT_EQ(cone->velocity.x, 0.0f);
    n = track.CollectRestingBodies(home.x, home.y, M / 4, found, 16);
    EXPECT_NE(std::find(found, found + n, cone), found + n);
    EXPECT_EQ(allocations, 0);
}

TEST_F(DunmereTrack, AnObjectWhoseHullHasNoMassStaysOutOfThePhysics) {
    world->duplicators[2].density = 0; // the tyre stacks
    WorldPhysicsTrack track(world);
    EXPECT_EQ(track.BuildMovableBodies(), 5);
    int missing = 0;
    for (int i = 0; i < track.MovableCount(); ++i) {
        if (track.MovableBody(i)) continue;
        ++missing;
        const TrackObject* tyres = world->grid.movable[size_t(i)];
        EXPECT_EQ(static_cast<const PlacedObject*>(tyres)->hull, nullptr);
        PhysicsObject* found[4];
        EXPECT_EQ(track.CollectRestingBodies(tyres->x, tyres->y, M, found, 4), 0);
        track.RebuildMovable(i); // nothing to rebuild, nothing breaks
        EXPECT_EQ(track.MovableBody(i), nullptr);
    }
    EXPECT_EQ(missing, 6);
}

} // namespace
