// The race rules of a car on generated tracks, run through the game session
// as the program runs them: route progress, restricted areas, halts and
// resets, the pit lane with its speed limit, stops and penalties.
#include "race_fixture.h"

#include "core/base/config.h"
#include "core/base/packet_types.h"
#include "race/car_timing.h"
#include "race/lessons.h"
#include "race/pit_panels.h"
#include "race/race_rules.h"
#include "vehicle/car.h"
#include "vehicle/car_class.h"
#include "vehicle/car_place.h"
#include "vehicle/car_state_packet.h"
#include "vehicle/car_step.h"
#include "vehicle/engine.h"
#include "vehicle/physics_set.h"
#include "world/layout_circles.h"
#include "world/layout_file.h"
#include "world/layout_objects.h"
#include "world/track_object.h"
#include "world/track_world.h"
#include "world/world_queries.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

constexpr int32_t M = 65536;

class CarRules : public RaceSession {
protected:
    // A race of `laps` laps and `players` cars on the site's configuration,
    // run to the green; the first car.
    Car& StartedRace(const char* site, const char* code, int config, int laps = 3,
                     int players = 1) {
        LoadTrack(site, code, config);
        race = &NewRace("Karvel Pica", laps, players);
        EXPECT_NE(Start(), nullptr);
        RunUntil(uint32_t(race->countdown) * 100 + 10);
        return *race->slots[0].car;
    }

    // The car put at node n of the path, `past` metres past it and `offset`
    // to the right, moving along the path at `speed` (negative: backwards).
    void PutAtNode(Car& car, int n, float past, float offset, float speed) {
        const PathNode& node = world->currentPath->nodes[size_t(n)];
        float dx = node.direction[0], dy = node.direction[1];
        car.position = {node.position.x + ToFixed(past * dx + offset * dy),
                        node.position.y + ToFixed(past * dy - offset * dx), node.position.z};
        car.velocity = {dx * speed, dy * speed, 0};
        car.speed = std::fabs(speed);
    }

    // The car repaired and put at node n as PutAtNode does, moving at
    // `speed` along the ground direction (wx, wy) and facing that way, back
    // in the race as a reset puts it (a crash may have stalled it and taken
    // it out of the stepped set).
    void Launch(Car& car, int n, float past, float offset, float wx, float wy, float speed) {
        CarRepairBody(car, 0, true);
        car.follower.node = n;
        PutAtNode(car, n, past, offset, 0);
        PlaceCarOnTrack(car, std::atan2(wy, wx) - 1.57079633f, 1, 1);
        EngineStart(car.engine);
        car.progress.atRestCount = 0;
        PhysicsSetAdd(CurrentGame->physics, &car);
        car.velocity = {wx * speed, wy * speed, 0};
        car.speed = speed;
    }

    // Packets of a type queued since the last clear.
    std::vector<std::vector<uint8_t>> Queued(uint8_t type) const {
        std::vector<std::vector<uint8_t>> out;
        for (const auto& p : Net.queued)
            if (p[0] == type) out.push_back(p);
        return out;
    }

    bool Shown(const std::string& text) const {
        return std::find(messages.begin(), messages.end(), text) != messages.end();
    }

    RaceRecord* race = nullptr;
};

// On the looped skid pad the follower passes node after node, wraps from the
// last node to the first, and hands the split lines' nodes to lap timing.
TEST_F(CarRules, RouteProgressAdvancesWrapsAndHandsOnTheSplitNodes) {
    Car& car = StartedRace("Pellard", "IJ", 2);
    const TrackPath& path = *world->currentPath;
    int count = int(path.nodes.size());
    ASSERT_TRUE(path.flags & PathClosed);
    PutAtNode(car, count - 1, 0.5f, 0, 10);
    car.follower.node = count - 1;
    CarUpdateRoute(car, 0.01f, 1);
    EXPECT_EQ(car.follower.node, count - 1);
    PutAtNode(car, 0, 0.5f, 0, 10);
    CarUpdateRoute(car, 0.01f, 1);
    EXPECT_EQ(car.follower.node, 0) << "wrapped";
    EXPECT_GT(car.progress.pathDistance, 0);
    EXPECT_LT(car.progress.pathDistance, 2);

    // The first split node: the split line is taken and its packet queued.
    int split = path.checkpointNodes[0];
    ASSERT_GT(split, 1);
    car.follower.node = split - 1;
    car.nextTimingLine = 2;
    Net.queued.clear();
    PutAtNode(car, split, 0.5f, 0, 10);
    CarUpdateRoute(car, 0.01f, 1);
    EXPECT_EQ(car.follower.node, split);
    EXPECT_EQ(Queued(FrameSplit).size(), 1u);
}

// In a braking test the last split line is the checkpoint whose speed
// counts, and the finish needs no line: a car at rest after it has finished.
// A wrong route fails the lesson instead of costing a penalty.
TEST_F(CarRules, ABrakingLessonFinishesAtRestAfterTheCheckpoint) {
    Car& car = StartedRace("Pellard", "IJ", 2, 1);
    struct LessonScope {
        LessonScope() { ResetLessonProgress(); }
        ~LessonScope() { ResetLessonProgress(); }
    } scope;
    Lesson.state = 1;
    const TrackPath& path = *world->currentPath;
    const int lines = RouteCheckpointCount(world); // the finish and the splits
    ASSERT_GE(lines, 2);
    const int last = path.checkpointNodes[lines - 2];
    car.follower.node = last - 1;
    car.nextTimingLine = lines;
    PutAtNode(car, last, 0.5f, 0, 23);
    CarUpdateRoute(car, 0.01f, 1);
    EXPECT_FLOAT_EQ(Lesson.run.checkpointSpeed, 23);
    ASSERT_EQ(car.nextTimingLine, lines + 1);

    for (bool noFinish : {false, true}) {
        Lesson.noFinish = noFinish;
        PutAtNode(car, last + 2, 0.5f, 0, 0);
        car.follower.node = last + 2;
        car.stopped = 1;
        CarUpdateRoute(car, 0.01f, 1);
        EXPECT_EQ(car.progress.finished != 0, noFinish);
    }
    EXPECT_FLOAT_EQ(Lesson.run.checkpointSpeed, 23) << "the crossing at rest keeps it";

    // The finished car's violation no longer counts; before the finish it
    // fails the lesson.
    Net.queued.clear();
    CarReportRouteViolation(car, ViolationWrongRoute);
    EXPECT_FALSE(Lesson.run.wrongRoute);
    car.progress.finished = 0;
    CarReportRouteViolation(car, ViolationWrongRoute);
    EXPECT_TRUE(Lesson.run.wrongRoute);
    EXPECT_TRUE(Queued(FrameTimePenalty).empty());
    ResetLessonProgress();
    CarReportRouteViolation(car, ViolationWrongRoute);
    EXPECT_EQ(Queued(FrameTimePenalty).size(), 1u);
}

// The default lap lesson's layout takes the place of the track's own when
// its race starts: its finish line and checkpoint make a route, its route
// checks count in turn, and one entered out of turn fails the lesson once,
// with its centre message and the end five seconds later, at no penalty.
TEST_F(CarRules, ALessonLayoutsRouteChecksFailTheLessonOutOfTurn) {
    struct LessonScope {
        LessonScope() { ResetLessonProgress(); }
        ~LessonScope() { ResetLessonProgress(); }
    } scope;
    LessonDefinition d;
    ASSERT_EQ(ReadLessonDefinition(d, "First Lap"), 1);
    ASSERT_STREQ(d.track, "Harnwick");
    ASSERT_TRUE(d.layout[0]);
    LoadTrack(d.track, "HY", d.configuration);
    int length = 0;
    ASSERT_TRUE(LoadLessonLayout(world, d.layout, &length));
    EXPECT_EQ(length, 1);
    EXPECT_EQ(LayoutRoute.lineCount, 2) << "the finish line and a checkpoint";
    Lesson.state = 1;
    Lesson.definition = d;
    Lesson.layoutLoaded = true;
    race = &NewRace(d.car, length);
    ASSERT_NE(Start(), nullptr);
    RunUntil(uint32_t(race->countdown) * 100 + 10);
    Car& car = *race->slots[0].car;
    const LayoutCircle* checks[3] = {};
    int restricted = 0;
    for (int i = 0; i < LayoutCircles.count; ++i) {
        const LayoutCircle& c = LayoutCircles.circles[i];
        if (LayoutCircleRestricted(c))
            ++restricted;
        else if (LayoutCircleOrder(c) < 3)
            checks[LayoutCircleOrder(c)] = &c;
    }
    EXPECT_GT(restricted, 0);
    for (const LayoutCircle* c : checks) ASSERT_NE(c, nullptr);
    auto enter = [&](int k) {
        car.position = {checks[k]->x, checks[k]->y, car.position.z};
        CarCheckRestrictedAreas(car);
    };
    Net.queued.clear();
    enter(0);
    EXPECT_EQ(car.progress.routeChecks, 1);
    EXPECT_FALSE(Lesson.run.wrongRoute);
    enter(2);
    EXPECT_TRUE(Shown("Wrong route"));
    EXPECT_TRUE(Lesson.run.wrongRoute);
    EXPECT_EQ(Lesson.run.endTimer, 5000);
    EXPECT_STREQ(Lesson.centreMessage, "You took the wrong route");
    Lesson.centreMessage[0] = 0;
    Lesson.run.endTimer = 4000;
    car.progress.areaIndex = 255;
    enter(2);
    EXPECT_EQ(Lesson.run.endTimer, 4000) << "once";
    EXPECT_FALSE(Lesson.centreMessage[0]);
    EXPECT_TRUE(Queued(FrameTimePenalty).empty());
}

// Rolling back over five nodes on a hot lap invalidates it on the fifth;
// facing backwards it counts wrong-way steps for the race display.
TEST_F(CarRules, RollingBackFiveNodesInvalidatesAHotLap) {
    Car& car = StartedRace("Pellard", "IJ", 2);
    race->hotLapMode = 1;
    race->lapValidity = 1;
    int start = 40;
    car.orientation =
        RotationMatrixZ(3.14159265f + std::atan2(-world->currentPath->nodes[40].direction[0],
                                                 world->currentPath->nodes[40].direction[1]));
    for (int k = 0; k < 5; ++k) {
        car.follower.node = start - k;
        PutAtNode(car, start - k, -0.5f, 0, -5);
        CarUpdateRoute(car, 0.01f, 1);
        EXPECT_EQ(car.follower.node, start - k - 1);
        EXPECT_EQ(race->lapValidity, k < 4 ? 1 : 2) << "node " << k + 1;
    }
    EXPECT_EQ(car.wrongWay[0], 5);
    // Forward again: the wrong-way count is cleared.
    PutAtNode(car, start - 5, 0.5f, 0, 5);
    CarUpdateRoute(car, 0.01f, 1);
    EXPECT_EQ(car.wrongWay[0], 0);
}

// 20 m beyond a side limit the car is halted; a halted car asks for a reset
// at once, which comes back through the packet stream and puts it on the
// road; a second request within 200 steps is ignored.
TEST_F(CarRules, OutOfBoundsHaltsAndTheResetPutsTheCarBack) {
    Car& car = StartedRace("Pellard", "IJ", 2);
    const PathNode& node = world->currentPath->nodes[30];
    car.follower.node = 30;
    PutAtNode(car, 30, 0.5f, node.drivableRight + 19.5f, 0);
    CarUpdateRoute(car, 0.01f, 1);
    EXPECT_EQ(car.halted, 0);
    PutAtNode(car, 30, 0.5f, node.drivableRight + 20.5f, 0);
    CarUpdateRoute(car, 0.01f, 1);
    ASSERT_EQ(car.halted, 1);

    Net.queued.clear();
    CarHandleHalt(car);
    ASSERT_EQ(Queued(FrameCarReset).size(), 1u);
    RunFrames(3);
    EXPECT_EQ(car.halted, 0);
    EXPECT_LT(std::fabs(car.progress.lateralOffset), node.roadRight + 0.5f) << "back on the road";

    // The guard: 150 steps later a request is ignored, at 200 it is taken
    // (the driver's own resets need the single-player rule).
    HostRules.flags = OfflineRulesFlags(false, HostFlagCanReset);
    Net.queued.clear();
    car.velocity = {};
    car.speed = 0;
    car.stepCounter += 150;
    CarRequestReset(car, 1);
    EXPECT_TRUE(Queued(FrameCarReset).empty());
    car.stepCounter += 50;
    CarRequestReset(car, 1);
    EXPECT_EQ(Queued(FrameCarReset).size(), 1u);
}

// A car driven across the run-off into the wall beside the start straight
// stops against it (the wall's face holds it back) and its impacts leave
// damage points on its body: square on at any speed up to 80 m/s, and in a
// fast glancing blow. Its centre never reaches the face, it is not thrown
// over the wall, and it ends moving away from the wall or along it.
TEST_F(CarRules, ACarDrivenIntoABarrierStopsAgainstItWithDamage) {
    struct Case {
        float speed; ///< m/s
        float angle; ///< degrees between the car's way and the wall
    } const cases[] = {{15, 90}, {25, 90}, {40, 90}, {60, 90}, {80, 90}, {60, 15}};
    Car& car = StartedRace("Dunmere", "UO", 1);
    // Left of the straight (the pit lane lies right of it), well past the
    // finish and the start lights: the wall's face 3 m beyond the run-off.
    const int n = 60;
    const PathNode& node = world->currentPath->nodes[size_t(n)];
    const float face = node.drivableLeft - 3;
    const float dx = node.direction[0], dy = node.direction[1];
    auto across = [&] {
        return (float(car.position.x - node.position.x) * dy -
                float(car.position.y - node.position.y) * dx) /
               M;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.speed << " m/s at " << c.angle << " deg");
        // 5 m from the face, heading left of the path turned back by
        // 90 - angle, from far enough back to meet the wall beside node n.
        const float a = c.angle * 3.14159265f / 180, s = std::sin(a), k = std::cos(a);
        Launch(car, n, -5 * k / s, face + 5, -dy * s + dx * k, dx * s + dy * k, c.speed);
        ASSERT_EQ(car.damageCount, 0);
        const int32_t ground = car.position.z;
        float nearest = across(), highest = 0;
        for (int i = 0; i < 300; ++i) {
            RunFrames(1);
            nearest = std::min(nearest, across());
            highest = std::max(highest, float(car.position.z - ground) / M);
        }
        EXPECT_GT(nearest, face + 0.3f) << "through the wall";
        EXPECT_LT(nearest, face + 3.0f) << "never reached the wall";
        EXPECT_GT(across(), face) << "behind the wall";
        EXPECT_LT(highest, 1.0f) << "thrown into the air";
        // At rest against it or bounced off, not pressing on through it.
        EXPECT_LT(car.velocity.x * -dy + car.velocity.y * dx, 0.5f);
        EXPECT_GT(car.damageCount, 0);
    }
}

// An impact leaves its damage point once, when its penetration stops growing
// (at its deepest), not while it still grows; against another body the depth
// is shared by the two stiffnesses.
TEST_F(CarRules, AnImpactIsTakenAtItsDeepestAndSharedWithABody) {
    Car& car = StartedRace("Dunmere", "UO", 1);
    RaceEntry& entry = race->slots[0];
    const float maxDepth = car.wheelbase * 0.5f * 0.333f, depth = 0.04f;
    ASSERT_GT(car.stiffness, 0);
    // The nose point, pushed back from ahead well above the impact threshold.
    int nose = 0;
    for (int i = 0; i < car.PhysicsObject::pointCount; ++i)
        if (car.hull.points[size_t(i)].y > car.hull.points[size_t(nose)].y) nose = i;
    PhysicsObject other;
    const struct {
        uint8_t state;   ///< the point's contact state
        float stiffness; ///< of the body hit; 0: the track
        float share;     ///< of the depth that counts; 0: no damage point
    } cases[] = {{1, 0, 0}, {2, 0, 1}, {2, 1, 0.5f}, {2, 3, 0.75f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.state) << " " << c.stiffness);
        CarRepairBody(car, 0, true);
        ContactPoint& p = car.PhysicsObject::points[nose];
        p.contactState = 0;
        CarCollectImpactDamage(entry, car); // a new impact from here
        const Vec3 n = Column(car.orientation, 1) * -1.0f;
        other.stiffness = c.stiffness * car.stiffness;
        p.hit.object = c.stiffness > 0 ? &other : nullptr;
        p.plane.currentNormal = n;
        p.force = n * (car.mass * 9.81f * 3);
        p.depth = depth;
        p.contactState = c.state;
        CarCollectImpactDamage(entry, car);
        if (c.share == 0) {
            EXPECT_EQ(car.damageCount, 0);
        } else {
            ASSERT_EQ(car.damageCount, 1);
            EXPECT_EQ(car.damagePoints[0].index, nose);
            EXPECT_EQ(car.damagePoints[0].strength, std::lround(depth * c.share * 255 / maxDepth));
        }
        CarCollectImpactDamage(entry, car);
        EXPECT_EQ(car.damageCount, c.share == 0 ? 0 : 1) << "one point per impact";
        p.hit.object = nullptr;
    }
}

// A car's step runs the impact pass only where a body point touched or a
// point keeps its impact mark: after each step of a side point pressed in
// (its depth growing, then shrinking: an impact) and let go again, and of a
// car untouched, the pass run again finds nothing to change.
TEST_F(CarRules, TheImpactPassLeavesNothingForAnotherRun) {
    Car& car = StartedRace("Dunmere", "UO", 1);
    RaceEntry& entry = race->slots[0];
    const int n = world->currentPath->finishNode + 2;
    const PathNode& node = world->currentPath->nodes[size_t(n)];
    const float dx = node.direction[0], dy = node.direction[1];
    int side = 0; // the rightmost point, pressed from the right
    for (int i = 0; i < car.PhysicsObject::pointCount; ++i)
        if (car.hull.points[size_t(i)].x > car.hull.points[size_t(side)].x) side = i;
    struct Probe {
        int damageCount;
        std::vector<uint8_t> marks, states;
        bool operator==(const Probe&) const = default;
    };
    auto probe = [&] {
        Probe p{car.damageCount, {}, {}};
        for (int i = 0; i < car.PhysicsObject::pointCount; ++i) {
            p.marks.push_back(car.PhysicsObject::points[i].spareFlag);
            p.states.push_back(car.PhysicsObject::points[i].contactState);
        }
        return p;
    };
    // The point's depth at the start and the end of each step; -1: no plane.
    const struct {
        float depths[4][2];
        bool marked; ///< the point leaves an impact mark
    } cases[] = {{{{0, 0.05f}, {0.05f, 0.01f}, {-1, -1}, {-1, -1}}, true},
                 {{{-1, -1}, {-1, -1}, {-1, -1}, {-1, -1}}, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.marked);
        Launch(car, n, 0, 0, dx, dy, 5);
        int marked = 0;
        for (int step = 0; step < 4; ++step) {
            ContactPoint& p = car.PhysicsObject::points[side];
            const Vec3 normal = Column(car.orientation, 0) * -1.0f;
            const Vec3 at = MulMat(car.orientation, p.bodyPosition);
            p.contactKind = c.depths[step][0] < 0 ? 0 : 1;
            p.plane.previousPoint = at + normal * c.depths[step][0];
            p.plane.newPoint = at + normal * c.depths[step][1];
            p.plane.previousNormal = p.plane.newNormal = normal;
            p.plane.previousFriction = p.plane.newFriction = 1;
            CarStep(car, 0.01f, -9.81f);
            const Probe stepped = probe();
            marked += stepped.marks[size_t(side)];
            CarCollectImpactDamage(entry, car);
            EXPECT_TRUE(probe() == stepped) << "step " << step;
        }
        EXPECT_EQ(marked > 0, c.marked);
    }
}

// The wall left of the start straight stops short of the start lights. A
// car driven along the gap into the wall's end, its centre anywhere across
// the wall's thickness, stops against the end instead of running on inside
// the wall and behind its face.
TEST_F(CarRules, ACarDrivenIntoTheEndOfAWallStopsAtTheEnd) {
    Car& car = StartedRace("Dunmere", "UO", 1);
    const TrackPath& path = *world->currentPath;
    // The first node after the finish with the wall beside it: a wall run
    // starts at a node, so 1 m on the ray meets the wall's top.
    auto wallBeside = [&](int k, float along, float lateral) {
        const PathNode& p = path.nodes[size_t(k)];
        const float dx = p.direction[0], dy = p.direction[1];
        FixedVector at = {p.position.x + ToFixed(along * dx + lateral * dy),
                          p.position.y + ToFixed(along * dy - lateral * dx), p.position.z - 3 * M};
        SurfaceHit hit;
        return WorldRayTest(at, {0, 0, -6 * M}, hit) && hit.material &&
               hit.material->surfaceType == 10;
    };
    int n = path.finishNode + 1;
    while (n < path.finishNode + 10 && !wallBeside(n, 1, path.nodes[size_t(n)].drivableLeft - 3.3f))
        ++n;
    const PathNode& node = path.nodes[size_t(n)];
    const float face = node.drivableLeft - 3;
    ASSERT_TRUE(wallBeside(n, 1, face - 0.3f));
    ASSERT_FALSE(wallBeside(n, -1, face - 0.3f)) << "no gap before node " << n;
    const float dx = node.direction[0], dy = node.direction[1];
    auto along = [&] {
        return (float(car.position.x - node.position.x) * dx +
                float(car.position.y - node.position.y) * dy) /
               M;
    };
    // Just inside the face, in the middle and just inside the back.
    for (float offset : {-0.05f, -0.3f, -0.55f}) {
        SCOPED_TRACE(offset);
        Launch(car, n, -6, face + offset, dx, dy, 20);
        float furthest = along();
        for (int i = 0; i < 200; ++i) {
            RunFrames(1);
            furthest = std::max(furthest, along());
        }
        // The nose, 1.85 m ahead of the centre, crumples against the end.
        EXPECT_LT(furthest, -0.8f) << "into the wall";
        EXPECT_LT(car.velocity.x * dx + car.velocity.y * dy, 0.5f);
    }
}

// A reset refused where the car lies (another car stands beside it) can be
// asked for further along the path: the place is then taken on the road at
// the later node, clear of the other car, wrapping past the end of a closed
// path.
TEST_F(CarRules, AResetCanBeAskedForFurtherAlongThePath) {
    Car& car = StartedRace("Pellard", "IJ", 2, 3, 2);
    Car& other = *race->slots[1].car;
    const TrackPath& path = *world->pathWithNodes;
    const int count = int(path.nodes.size());
    ASSERT_TRUE(path.flags & PathClosed);
    struct Case {
        int node, ahead;
        int expected; ///< the node of the queued reset, -1 refused
    } cases[] = {{30, 0, -1}, {30, 4, 34}, {count - 2, 5, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.node * 100 + c.ahead);
        car.follower.node = c.node;
        PutAtNode(car, c.node, 0.5f, 0, 0);
        PutAtNode(other, c.node, 0.5f, 2, 0);
        Net.queued.clear();
        car.stepCounter += 300;
        CarRequestReset(car, 0, c.ahead);
        std::vector<std::vector<uint8_t>> resets = Queued(FrameCarReset);
        if (c.expected < 0) {
            EXPECT_TRUE(resets.empty());
            continue;
        }
        ASSERT_EQ(resets.size(), 1u);
        CarResetRequest request;
        uint8_t id = 0;
        ASSERT_TRUE(ReadResetRequestPacket(resets[0].data(), int(resets[0].size()), request, id));
        EXPECT_EQ(request.node, c.expected);
        const PathNode& n = path.nodes[size_t(c.expected)];
        float across = request.lateral;
        EXPECT_GE(across, n.roadLeft);
        EXPECT_LE(across, n.roadRight);
        double dx = (double(request.position.x) - other.position.x) / 65536;
        double dy = (double(request.position.y) - other.position.y) / 65536;
        EXPECT_GT(std::hypot(dx, dy), car.radius + other.radius);
    }
}

// Rubber follows the wheels: the node's outer points settle on the wheel
// tracks, widening quickly and closing in slowly, and the weights on how
// hard each side's wheels slide. Only the full step of a car that lays
// rubber lays it, and nothing is laid well off the road.
TEST_F(CarRules, RubberFollowsTheWheelTracksAndTheirSliding) {
    Car& car = StartedRace("Pellard", "IJ", 2);
    TrackPath& path = *world->statePath;
    ASSERT_EQ(&path, world->currentPath);
    Config.rubberLay = 0.6f;
    const float w = car.bodyHalfWidth;
    const float weight = car.mass * 9.81f;
    ASSERT_GT(w, 0.5f);
    ASSERT_LT(w, 1.0f); // inside the default points at -1 and +1
    struct Case {
        const char* what;
        float offset;    ///< the car's, across the node
        float loadRight; ///< the right wheels' share of the weight
        float slipRight; ///< the right wheels' slip over their slip scale
        float left, centre, right, weightRight;
    };
    const float r = 0.6f;
    const float rightShift = (0.8f - 0.2f) * w;
    const Case cases[] = {
        // Even load, no slide: the tracks close in on +-w at the slow rate.
        {"rolling", 0, 0.5f, 0, -1 + (1 - w) * r * 0.05f, 0, 1 - (1 - w) * r * 0.05f, 0},
        // Loaded and sliding on the right: the tracks move out to the right,
        // the right one quickly, and its weight grows.
        {"sliding right", 0, 0.8f, 2, -1 + (1 - (w - rightShift)) * r * 0.05f,
         rightShift * r * 0.1f, 1 + (w + rightShift - 1) * r * 0.2f, 0.64f * r * 0.1f},
        {"far off the road", 100, 0.8f, 2, -1, 0, 1, 0},
    };
    for (const Case& c : cases) {
        PathNode& node = path.nodes[30];
        for (int k = 0; k < 3; ++k) node.line[k].offset = float(k - 1), node.line[k].weight = 0;
        PutAtNode(car, 30, 0.5f, c.offset, 10);
        for (size_t i = 0; i < car.wheelStates.size(); ++i) {
            CarWheel& wheel = car.wheelStates[i];
            bool right = wheel.sideSign > 0;
            wheel.load = weight * (right ? c.loadRight : 1 - c.loadRight) / 2;
            wheel.longitudinalSlipScale = 0.1f;
            wheel.displaySlip = right ? c.slipRight * 0.1f : 0;
        }
        world->pathStateChanged = 0;
        CarLayRubber(car, node);
        EXPECT_NEAR(node.line[0].offset, c.left, 1e-4f) << c.what;
        EXPECT_NEAR(node.line[1].offset, c.centre, 1e-4f) << c.what;
        EXPECT_NEAR(node.line[2].offset, c.right, 1e-4f) << c.what;
        EXPECT_NEAR(node.line[2].weight, c.weightRight, 1e-5f) << c.what;
        EXPECT_EQ(node.line[0].weight, 0) << c.what;
        EXPECT_EQ(world->pathStateChanged, c.offset < 100) << c.what;
    }

    // Through the route step: the node the car stands past gets rubber only
    // from a full step of a car that lays it.
    auto laid = [&](int full, uint8_t pathUpdate) {
        PathNode& node = path.nodes[30];
        node.line[0].offset = -1;
        car.follower.node = 30;
        car.progress.pathUpdate = pathUpdate;
        PutAtNode(car, 30, 0.5f, 0, 10);
        CarUpdateRoute(car, 0.01f, full);
        return node.line[0].offset != -1;
    };
    EXPECT_TRUE(laid(1, 1));
    EXPECT_FALSE(laid(0, 1));
    EXPECT_FALSE(laid(1, 0));
}

// A car that stands still with its engine off is at rest on the 100th such
// step, and counts again from there; any other step restarts the count.
TEST_F(CarRules, AtRestAfterAHundredQuietSteps) {
    Car& car = StartedRace("Pellard", "IJ", 2);
    car.engine.running = 0;
    car.engine.speed = 0;
    car.speed = 0;
    car.accelerationG = {};
    int first = 0;
    for (int i = 1; i <= 250 && !first; ++i) {
        if (i == 50) car.speed = 0.1f; // moving a little: the count restarts
        if (i == 51) car.speed = 0;
        if (CarIsAtRest(car)) first = i;
    }
    EXPECT_EQ(first, 150);
    int again = 0;
    for (int i = 1; i <= 100 && !again; ++i)
        if (CarIsAtRest(car)) again = i;
    EXPECT_EQ(again, 100);
}

// The chicanes of Velmont's Chicane Route have restricted areas: a car that
// cuts across one is told so and gets 45 seconds added; re-entering the
// circle it is still in counts nothing.
TEST_F(CarRules, CuttingAChicaneCostsFortyFiveSeconds) {
    Car& car = StartedRace("Velmont", "ME", 6);
    ASSERT_EQ(LayoutCircles.count, 2);
    const LayoutCircle& area = LayoutCircles.circles[0];
    ASSERT_TRUE(LayoutCircleRestricted(area));
    car.position = {area.x, area.y + 1 * M, car.position.z};
    Net.queued.clear();
    CarCheckRestrictedAreas(car);
    CarCheckRestrictedAreas(car);
    EXPECT_TRUE(Shown("Restricted area"));
    ASSERT_EQ(Queued(FrameTimePenalty).size(), 1u);
    RunFrames(2);
    EXPECT_EQ(car.progress.penaltyTime, 4500);

    // The cut lies where a straight line from the chicane's entry to its
    // exit runs: off the road beside the middle bend.
    car.follower.node = -1;
    PathFollowerReset(car.follower);
    PathFollowerEnsurePosition(car.follower, {area.x, area.y, 0});
    ASSERT_GE(car.follower.node, 0);
    const PathNode& n = world->currentPath->nodes[size_t(car.follower.node)];
    double dx = (double(area.x) - n.position.x) / M, dy = (double(area.y) - n.position.y) / M;
    double across = dx * n.direction[1] - dy * n.direction[0];
    int radius = LayoutCircleRadius(area);
    EXPECT_GT(across - radius, n.roadRight) << "the circle lies off the road";
    EXPECT_LT(across - radius, n.roadRight + 2);
}

// Route checks count in order; one entered before its turn is a wrong route.
TEST_F(CarRules, RouteChecksCountInOrder) {
    Car& car = StartedRace("Pellard", "IJ", 2);
    LayoutClearCircles();
    uint8_t record[LayoutRecordSize];
    const double xs[3] = {-500, -400, -300};
    for (int i = 0; i < 3; ++i) {
        LayoutMakeCircle(record, xs[i], 500, 3, false, i);
        ASSERT_TRUE(LayoutAddCircle(record));
    }
    LayoutMakeCircle(record, -500, 504, 2, false, 3);
    EXPECT_FALSE(LayoutAddCircle(record)) << "overlaps";
    auto enter = [&](int i) {
        car.position = {ToFixed(xs[i]), ToFixed(500), car.position.z};
        CarCheckRestrictedAreas(car);
    };
    enter(0);
    enter(1);
    EXPECT_EQ(car.progress.routeChecks, 2);
    enter(1);
    EXPECT_EQ(car.progress.routeChecks, 2) << "the circle just left";
    EXPECT_FALSE(Shown("Wrong route"));
    car.progress.routeChecks = 0;
    car.progress.areaIndex = 255;
    enter(2);
    EXPECT_TRUE(Shown("Wrong route"));
}

// The blue flag goes on for a car about to be lapped by a car close behind
// it (after five checks) and stays on while that car stays behind; it goes
// off once no faster car is near. The yellow flag goes on for a car stopped
// on the road at the third check.
TEST_F(CarRules, BlueAndYellowFlagsFromThePositions) {
    LoadSkidPad();
    race = &NewRace("Karvel Pica", 5, 2);
    ASSERT_NE(Start(), nullptr);
    RunUntil(uint32_t(race->countdown) * 100 + 10);
    Car& slow = *race->slots[0].car;
    Car& fast = *race->slots[1].car;
    RaceEntry& entry = race->slots[0];
    slow.progress.lapsDone = 1;
    fast.progress.lapsDone = 2;
    race->positionCount = 2;
    race->positions[0] = 1, race->positions[1] = 0;
    auto place = [&](Car& car, int node, float speed) {
        car.follower.node = node;
        PutAtNode(car, node, 0.5f, 0, speed);
        CarUpdateRoute(car, 0.01f, 1);
    };
    place(slow, 40, 15);
    place(fast, 36, 15);
    Net.queued.clear();
    for (int i = 1; i <= 10; ++i) {
        CarCheckBlueFlag(slow, entry);
        EXPECT_EQ(Queued(FrameRaceFlag).size(), i < 5 ? 0u : 1u) << "check " << i;
    }
    auto on = Queued(FrameRaceFlag);
    ASSERT_EQ(on.size(), 1u);
    EXPECT_EQ(on[0],
              (std::vector<uint8_t>{FrameRaceFlag, entry.info.id, 0x81, race->slots[1].info.id}));
    OnRaceFlagPacket(on[0].data(), int(on[0].size()), 0);
    EXPECT_EQ(slow.progress.raceFlags, RaceFlagBlue);

    // The faster car drops back: off when the count passes from 3 to 2.
    place(fast, 20, 15);
    Net.queued.clear();
    for (int i = 1; i <= 5; ++i) {
        CarCheckBlueFlag(slow, entry);
        EXPECT_EQ(Queued(FrameRaceFlag).size(), i < 5 ? 0u : 1u) << "check " << i;
    }
    OnRaceFlagPacket(Queued(FrameRaceFlag)[0].data(), 4, 0);
    EXPECT_EQ(slow.progress.raceFlags, 0);

    place(slow, 40, 0);
    slow.stepCounter = (race->countdown + 13u) * 100;
    Net.queued.clear();
    CarCheckYellowFlag(slow, entry);
    CarCheckYellowFlag(slow, entry);
    EXPECT_TRUE(Queued(FrameRaceFlag).empty());
    CarCheckYellowFlag(slow, entry);
    auto yellow = Queued(FrameRaceFlag);
    ASSERT_EQ(yellow.size(), 1u);
    EXPECT_EQ(yellow[0][2], 0x80 | RaceFlagYellow);
}

// The pit lane of Pellard's circuit: its speed-limit area and pit boxes.
class PitLane : public CarRules {
protected:
    Car& InPits(int laps = 5) {
        Car& car = StartedRace("Pellard", "IJ", 1, laps);
        entry = &race->slots[0];
        EXPECT_GT(world->speedAreaCount, 0);
        EXPECT_GT(world->pitBoxCount, 0);
        return car;
    }
    // The car standing at pit box 1 as it comes to rest there.
    void StopAtBox(Car& car) {
        const TrackObject* box = world->pitBoxes[0];
        car.position = {box->x, box->y, car.position.z};
        car.velocity = {};
        car.speed = 0;
        car.stepCounter = std::max<uint32_t>(car.stepCounter, 2001);
        car.progress.wasStopped = 0;
        car.stopped = 1;
        car.raceStopStep = car.stepCounter;
        CarUpdatePitLane(*entry, car, 0.01f, 1);
    }
    // Steps of pit work until the stop is done (at most `limit`).
    int StepsUntilDone(Car& car, int limit) {
        int steps = 0;
        while (car.driver.pitLaneState != 4 && steps < limit) {
            car.stepCounter += 1;
            CarUpdatePitLane(*entry, car, 0.01f, 1);
            ++steps;
        }
        return steps;
    }
    RaceEntry* entry = nullptr;
};

// Speeding in the pit lane: a drive-through up to 20 km/h over the limit, a
// stop-go above; in the last three laps 30 and 45 seconds instead. The
// penalty packet carries the proposal and the reason.
TEST_F(PitLane, SpeedingProposesAPenaltyBySpeedAndLap) {
    struct Case {
        int lapsDone; ///< of 5
        float over;   ///< km/h above the limit
        int penalty;
    } cases[] = {{0, 19, PenaltyDriveThrough},
                 {0, 21, PenaltyStopGo},
                 {2, 19, Penalty30Seconds},
                 {2, 21, Penalty45Seconds}};
    Car& car = InPits(5);
    const AreaObject& area = *static_cast<const AreaObject*>(world->speedAreas[0]);
    float limit = float(area.speedLimit + 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.over);
        car.progress.lapsDone = uint16_t(c.lapsDone);
        car.progress.penaltyAsked = 0;
        car.position = {area.x, area.y, car.position.z};
        car.speed = (limit + c.over) / 3.6f;
        Net.queued.clear();
        CarUpdatePitLane(*entry, car, 0.01f, 1);
        auto sent = Queued(FramePenalty);
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0][2], c.penalty);
        EXPECT_EQ(sent[0][3], ReasonPitSpeeding);
        // Asked once: the next step sends nothing more.
        Net.queued.clear();
        CarUpdatePitLane(*entry, car, 0.01f, 1);
        EXPECT_TRUE(Queued(FramePenalty).empty());
    }
    car.speed = (limit - 1) / 3.6f;
    car.progress.penaltyAsked = 0;
    Net.queued.clear();
    CarUpdatePitLane(*entry, car, 0.01f, 1);
    EXPECT_TRUE(Queued(FramePenalty).empty()) << "within the limit";
}

// A car driven into the pit lane too fast in the running race: the penalty
// comes back through the packet stream, and becomes due at the lap line.
TEST_F(PitLane, ACarSpeedingThroughThePitLaneGetsAStopGo) {
    Car& car = InPits(5);
    const AreaObject& area = *static_cast<const AreaObject*>(world->speedAreas[0]);
    // Into the lane from its south end, northwards at 130 km/h.
    car.position = {area.x, area.y - ToFixed(area.halfLength + 3), car.position.z};
    PlaceCarOnTrack(car, 0, 1, 1);
    car.velocity = {0, 130 / 3.6f, 0};
    PhysicsSetAdd(CurrentGame->physics, &car);
    for (int i = 0; i < 60 && car.progress.penalty == 0; ++i) RunFrames(1);
    EXPECT_EQ(car.progress.penalty, PenaltyStopGo);
    EXPECT_TRUE(Shown("Tester : STOP-GO PENALTY"));
    CarAdvancePitStage(car);
    EXPECT_EQ(car.progress.penalty, PenaltyStopGoDue);
}

// A stop-go served: entering the lane for it shows why; a stop of 9.9 s is
// too short and the stop-go is proposed again, one of 10 s clears it.
TEST_F(PitLane, AStopGoShorterThanTenSecondsIsGivenAgain) {
    Car& car = InPits();
    for (int stop : {990, 1000}) {
        SCOPED_TRACE(stop);
        car.progress.penalty = PenaltyStopGoDue;
        car.progress.penaltyAsked = 0;
        car.driver.pitLaneState = 0;
        car.driver.pitWorkStage = 0;
        messages.clear();
        const AreaObject& area = *static_cast<const AreaObject*>(world->speedAreas[0]);
        car.position = {area.x, area.y, car.position.z};
        car.speed = 0;
        CarUpdatePitLane(*entry, car, 0.01f, 1);
        EXPECT_TRUE(Shown("ENTERED the pit lane for stop-go penalty"));
        car.stopped = 0;
        CarUpdatePitLane(*entry, car, 0.01f, 1);
        StopAtBox(car);
        EXPECT_EQ(car.driver.pitLaneState, 4) << "a penalty stop needs no work";
        car.stepCounter += uint32_t(stop);
        car.stopped = 0;
        Net.queued.clear();
        CarUpdatePitLane(*entry, car, 0.01f, 1);
        auto sent = Queued(FramePenalty);
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0][2], stop < 1000 ? PenaltyStopGo : PenaltyNone);
        EXPECT_EQ(sent[0][3], stop < 1000 ? ReasonStopTooShort : ReasonCleared);
        EXPECT_EQ(Queued(FramePitTime).size(), 1u);
    }
    RunFrames(2);
    EXPECT_EQ(car.progress.penalty, PenaltyNone);
    EXPECT_TRUE(Shown("Tester^8 : completed stop-go penalty"));
}

// The work of a stop: 1 s for the stop itself, then refuelling at the
// class's rate; tyres of one axle and a setup change take 3 s each first.
TEST_F(PitLane, PitStopWorkTakesItsTime) {
    Car& car = InPits();
    entry->carInfo.setup = car.setup;
    entry->info.strategy[1] = 10; // percent of the tank
    entry->info.strategy[2] = 0;
    entry->info.strategy[3] = 0;
    car.fuel = car.tankCapacity * 0.5f;
    float litres = car.tankCapacity * 0.1f;
    float rate = CarClassRecordOf(car.classId).pitValue;
    ASSERT_GT(rate, 0);
    StopAtBox(car);
    ASSERT_EQ(car.driver.pitLaneState, 2);
    int steps = StepsUntilDone(car, 100000);
    float expected = 100 + litres / rate * 100;
    EXPECT_NEAR(steps, expected, 2);
    EXPECT_NEAR(car.fuel, car.tankCapacity * 0.6f, 0.01f);

    // Tyres for the front axle and another wing angle, no fuel.
    car.stopped = 0;
    CarUpdatePitLane(*entry, car, 0.01f, 1);
    EXPECT_EQ(car.driver.pitWorkStage, 0);
    car.driver.pitLaneState = 1;
    entry->info.strategy[1] = 0;
    int lowest = 0, highest = 0;
    CarTyreTypeRange(car, lowest, highest);
    ASSERT_LT(lowest, highest) << "the car has one compound";
    int now = car.setup.axles[1].tyreType;
    entry->carInfo.setup.axles[1].tyreType = uint8_t(now == lowest ? lowest + 1 : lowest);
    entry->carInfo.setup.rearWing = uint8_t(car.setup.rearWing + 1);
    StopAtBox(car);
    EXPECT_EQ(car.progress.workFlags, (1u << 1) | (1u << 3) | (1u << 5) | (1u << 16));
    EXPECT_EQ(StepsUntilDone(car, 100000), 100 + 300 + 300 + 300);
    EXPECT_EQ(car.setup.axles[1].tyreType, entry->carInfo.setup.axles[1].tyreType);
}

// The pit limiter: on a track with speed-limit areas it takes the lane's
// limit; without them the driver is told so.
TEST_F(CarRules, ThePitLimiterNeedsASpeedLimitZone) {
    Car& car = StartedRace("Pellard", "IJ", 2);
    car.flags |= CarFlagPitLimiter;
    car.controls[CarWordLimiter] = 1;
    CarToggleAid(race->slots[0], car);
    EXPECT_TRUE(Shown("There is no speed limit zone on this track"));
    EXPECT_EQ(car.driver.pitLimiter, 0);
    EXPECT_EQ(car.controls[CarWordLimiter], 0);
    EndAndClose();
    FreeRace(CurrentRace);
    CurrentWorld = nullptr;
    DeleteWorld(world);
    world = nullptr;

    Car& other = StartedRace("Pellard", "IJ", 1);
    other.flags |= CarFlagPitLimiter;
    other.controls[CarWordLimiter] = 1;
    CarToggleAid(race->slots[0], other);
    EXPECT_EQ(other.driver.pitLimiter, PitSpeedLimit(world));
    other.controls[CarWordLimiter] = 1;
    CarToggleAid(race->slots[0], other);
    EXPECT_EQ(other.driver.pitLimiter, 0);
}

// Who may reset a car: online the host's rule decides every request;
// offline the single-player rule decides the driver's own, while a halted
// car and the computer drivers are put back whatever it says. Hot lapping
// has no resets.
TEST_F(CarRules, TheRulesDecideWhoMayResetACar) {
    Car& car = StartedRace("Pellard", "IJ", 2, 3, 1);
    EXPECT_EQ(OfflineRulesFlags(true, SinglePlayerRuleBits), OfflineBaseFlags);
    struct Case {
        bool online;
        uint32_t flags;
        int byUser;
        bool asked;
    } cases[] = {
        {false, OfflineRulesFlags(false, 0), 1, false},
        {false, OfflineRulesFlags(false, 0), 0, true},
        {false, OfflineRulesFlags(false, HostFlagCanReset), 1, true},
        {false, OfflineRulesFlags(true, HostFlagCanReset), 1, false},
        {true, 0, 0, false},
        {true, 0, 1, false},
        {true, HostFlagCanReset, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.online * 100 + c.byUser * 10 + int(c.flags >> 7));
        Net.online = c.online;
        Net.host = !c.online;
        HostRules.flags = c.flags;
        car.velocity = {};
        car.speed = 0;
        car.stepCounter += 300;
        const int32_t before = car.progress.resetRequestStep;
        CarRequestReset(car, c.byUser);
        EXPECT_EQ(car.progress.resetRequestStep != before, c.asked);
    }
    Net.online = false;
    Net.host = true;
}

// Online a guest's reset request goes to the host, which tests the place
// and answers every peer: the reset itself, or the refusal shown to the
// driver whose car it is. Without the host's permission nothing is sent.
TEST_F(CarRules, AGuestsResetRequestIsAnsweredByTheHost) {
    Car& car = StartedRace("Pellard", "IJ", 2, 3, 2);
    Car& other = *race->slots[1].car;
    Net.online = true;
    Net.host = false;
    car.velocity = {};
    car.speed = 0;
    car.stepCounter += 300;
    CarRequestReset(car, 1);
    EXPECT_TRUE(Net.toHost.empty()) << "the host does not allow resets";
    HostRules.flags = HostFlagCanReset;
    struct Case {
        bool blocked; ///< the other car stands on the place
        uint8_t answer;
    } cases[] = {{false, FrameCarReset}, {true, FrameResetRefused}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.blocked);
        Net.host = false;
        Net.toHost.clear();
        Net.queued.clear();
        car.stepCounter += 300;
        other.position =
            c.blocked ? car.position
                      : FixedVector{car.position.x + 200 * M, car.position.y, car.position.z};
        CarRequestReset(car, 1);
        ASSERT_EQ(Net.toHost.size(), 1u);
        const std::vector<uint8_t>& request = Net.toHost[0];
        ASSERT_EQ(request.size(), size_t(CarResetRequestSize));
        EXPECT_EQ(request[0], ImmediateCarResetRequest);
        EXPECT_EQ(request[1], race->slots[0].info.id);
        EXPECT_TRUE(Net.queued.empty()) << "a guest queues nothing itself";

        Net.host = true;
        messages.clear();
        OnCarResetRequestPacket(request.data(), int(request.size()), 1);
        ASSERT_EQ(Net.queued.size(), 1u);
        EXPECT_EQ(Net.queued[0][0], c.answer);
        RunFrames(2);
        bool refused = std::any_of(messages.begin(), messages.end(), [](const std::string& m) {
            return m.rfind("Can't reset", 0) == 0;
        });
        EXPECT_EQ(refused, c.blocked);
    }
}

// The odometer goes to the host online: what was driven since the last
// report, the top value for a way too long for the field, nothing for a
// few metres without fuel.
TEST_F(CarRules, TheDistanceReportKeepsItsFieldFromWrapping) {
    Car& car = StartedRace("Pellard", "IJ", 2);
    Net.online = true;
    struct Case {
        int32_t metres, fuel;
        bool sent;
        uint16_t field;
    } cases[] = {{1000, 7, true, 1000}, {5000, 0, true, 65534}, {2, 0, false, 0}, {2, 1, true, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.metres);
        Net.toHost.clear();
        car.progress.odometerDistance = c.metres * M;
        car.progress.odometerFuel = c.fuel * M;
        CarReportDistance(car, race->slots[0]);
        EXPECT_EQ(car.progress.odometerDistance, 0);
        ASSERT_EQ(Net.toHost.size(), c.sent ? 1u : 0u);
        if (!c.sent) continue;
        const std::vector<uint8_t>& p = Net.toHost[0];
        ASSERT_EQ(p.size(), size_t(DistancePacketSize));
        EXPECT_EQ(p[0], ImmediateDistance);
        EXPECT_EQ(p[1], c.fuel);
        EXPECT_EQ(p[2] | p[3] << 8, c.field);
    }
}

// A step of a car gone wrong (a huge power from its definition, a jump across
// the world) counts no more than a litre and 2048 m into the odometer, and
// what it counts is reported as usual.
TEST_F(CarRules, TheOdometerCountsAStepOfACarGoneWrongWithinItsRange) {
    Car& car = StartedRace("Pellard", "IJ", 2);
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float fuel;
        int32_t moved;
    } cases[] = {{327.0f, 0x7FFFFFFF}, {inf, 5 * M}, {std::nanf(""), -7 * M}, {-3.0f, 2 * M}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fuel);
        car.progress.odometerDistance = 0x7FFFFFF;
        car.progress.odometerFuel = 0xBFFFFF;
        car.fuelUsed = c.fuel;
        car.distanceMoved = c.moved;
        CarOdometerStep(car);
        EXPECT_GE(car.progress.odometerDistance, 0);
        EXPECT_LT(car.progress.odometerDistance, 0x8000000);
        EXPECT_GE(car.progress.odometerFuel, 0);
        EXPECT_LT(car.progress.odometerFuel, 0xC00000);
    }
}

// The host warns a guest driving the wrong way at 15 and 45 and carries out
// its automatic action (here a kick) at 60; reversing under power counts 6
// a node.
TEST_F(CarRules, WrongWayOnlineWarnsTwiceThenKicks) {
    Car& car = StartedRace("Pellard", "IJ", 2);
    ASSERT_NE(world->routeInfo, nullptr);
    Net.online = true;
    Net.connections = 2;
    Config.autoKick = WarningKick;
    RaceEntry& e = race->slots[0];
    e.info.connection = 1;
    e.info.type = PlayerRemoteDriver;
    ASSERT_TRUE(WrongWayRuleActive());
    car.driver.gear = GearNeutral + 1;
    car.controls[CarWordThrottle] = 40000;
    int start = 40;
    std::vector<uint8_t> actions;
    for (int k = 0; k < 11; ++k) {
        car.follower.node = start - k;
        PutAtNode(car, start - k, -0.5f, 0, -5);
        CarUpdateRoute(car, 0.01f, 1);
    }
    EXPECT_EQ(car.progress.reversing, 66);
    ASSERT_EQ(Net.toConnection.size(), 2u);
    for (const auto& [c, p] : Net.toConnection) {
        EXPECT_EQ(c, 1);
        actions.push_back(p[2]);
        EXPECT_EQ(p[3], ReasonWrongRoute);
    }
    EXPECT_EQ(actions, (std::vector<uint8_t>{0, WarningKick}));
    ASSERT_EQ(Net.broadcast.size(), 1u);
    EXPECT_EQ(Net.broadcast[0][2], WarningKick);
    ASSERT_EQ(Net.removed.size(), 1u);
    EXPECT_EQ(Net.removed[0], (std::pair<int, bool>{1, false}));
    OnWarningPacket(Net.broadcast[0].data(), WarningPacketSize, 1);
    EXPECT_FALSE(Shown("Tester^8 - WRONG WAY - KICK")) << "a guest's forged warning";
    OnWarningPacket(Net.broadcast[0].data(), WarningPacketSize, 0);
    EXPECT_TRUE(Shown("Tester^8 - WRONG WAY - KICK"));
    Config.autoKick = 3;
}

// The device buttons for lights and indicators, and the reports that wait
// for their countdowns: live settings and pit plan after the panel's
// countdown, the view after 250 steps; each comes back to every peer.
TEST_F(CarRules, LightsIndicatorsAndTheDelayedReports) {
    Car& car = StartedRace("Pellard", "IJ", 2);
    RaceEntry& e = race->slots[0];
    car.controls[CarWordAccessoryToggle] = 1;
    car.controls[CarWordAccessorySelect] = 3;
    CarToggleAid(e, car);
    EXPECT_EQ(car.progress.lights, 1);
    EXPECT_EQ(car.progress.indicators, 2);
    EXPECT_EQ(car.controls[CarWordAccessorySelect], 0);

    CarSendPanelPackets(e, car); // the panels take the car in
    Net.queued.clear();
    e.panels.liveChangedCountdown = 1;
    e.panels.brakeBalance = 62;
    e.panels.pitChangedCountdown = 1;
    const StrategySettings savedStrategy = Config.strategy;
    Config.strategy.fuelPit = 40;
    car.progress.viewByte = 3;
    CarToggleAid(e, car);
    CarSendPanelPackets(e, car); // the race hooks run both every step
    ASSERT_EQ(Queued(FrameInCarAdjust).size(), 1u);
    ASSERT_EQ(Queued(FramePitPlan).size(), 1u);
    EXPECT_TRUE(Queued(FrameView).empty());
    for (int i = 0; i < 249; ++i) CarToggleAid(e, car);
    EXPECT_TRUE(Queued(FrameView).empty());
    CarToggleAid(e, car);
    ASSERT_EQ(Queued(FrameView).size(), 1u);
    EXPECT_EQ(Queued(FrameView)[0][2], 3);
    // Back through the stream: the brake balance is the car's.
    e.info.strategy[1] = 0;
    RunFrames(2);
    EXPECT_EQ(car.setup.brakeBalance, 62);
    EXPECT_EQ(e.info.strategy[1], 40);
    Config.strategy = savedStrategy;
}

// A stop with planned work in a live game is announced: the stop, its work
// and the setup it fits; the stop counts on every peer.
TEST_F(PitLane, AStopIsAnnouncedWithItsWorkAndSetup) {
    Car& car = InPits();
    entry->carInfo.setup = car.setup;
    entry->carInfo.setup.rearWing = uint8_t(car.setup.rearWing + 1);
    entry->info.strategy[1] = 0;
    Net.queued.clear();
    StopAtBox(car);
    ASSERT_EQ(car.driver.pitLaneState, 2);
    auto stop = Queued(FramePitStop);
    auto work = Queued(FramePitStopTimes);
    auto setup = Queued(FrameCarSetup);
    ASSERT_EQ(stop.size(), 1u);
    ASSERT_EQ(work.size(), 1u);
    ASSERT_EQ(setup.size(), 1u);
    EXPECT_EQ(stop[0][2], 0) << "the setup changes";
    ASSERT_EQ(work[0].size(), size_t(PitWorkPacketSize));
    uint32_t flags = work[0][4] | work[0][5] << 8 | work[0][6] << 16 | uint32_t(work[0][7]) << 24;
    EXPECT_EQ(flags, car.progress.workFlags);
    ASSERT_EQ(setup[0].size(), size_t(CarSetupPacketSize));
    EXPECT_EQ(std::memcmp(setup[0].data() + 4, &entry->carInfo.setup, sizeof(CarSetup)), 0);
    EXPECT_EQ(car.progress.announced, 1);
    RunFrames(2);
    EXPECT_EQ(car.progress.pitStops, 1);
}

// The race progress a guest gets from the host is every car's as the host
// holds it; the same packet from a guest changes nothing.
TEST_F(CarRules, RaceProgressFromTheHostIsEveryCarsOwn) {
    LoadTrack("Pellard", "IJ", 2);
    race = &NewRace("Karvel Pica", 3, 2);
    ASSERT_NE(Start(), nullptr);
    Net.online = true;
    Car& a = *race->slots[0].car;
    Car& b = *race->slots[1].car;
    a.progress.lapsDone = 2, b.progress.lapsDone = 1;
    a.progress.bestLap = 4321, b.progress.bestLap = -1;
    a.progress.penalty = PenaltyStopGoDue, a.progress.penaltyReason = ReasonPitSpeeding;
    a.progress.pitStops = 1, b.progress.finished = 1;
    a.progress.raceTimeAtLap = 9000;
    a.pendingPit[1] = 3;
    SendRaceProgress(1);
    ASSERT_EQ(Net.toConnection.size(), 1u);
    std::vector<uint8_t> packet = Net.toConnection[0].second;
    ASSERT_EQ(packet.size(), size_t(RaceProgressPacketSize));
    CarRaceProgress kept[2] = {a.progress, b.progress};
    for (Car* car : {&a, &b}) car->progress = CarRaceProgress{};
    a.pendingPit[1] = 255;
    OnRaceProgressPacket(packet.data(), int(packet.size()), 2);
    EXPECT_EQ(a.progress.lapsDone, 0) << "from a guest";
    OnRaceProgressPacket(packet.data(), int(packet.size()), 0);
    for (int i = 0; i < 2; ++i) {
        const CarRaceProgress& p = race->slots[i].car->progress;
        SCOPED_TRACE(i);
        EXPECT_EQ(p.lapsDone, kept[i].lapsDone);
        EXPECT_EQ(p.bestLap, kept[i].bestLap);
        EXPECT_EQ(p.penalty, kept[i].penalty);
        EXPECT_EQ(p.penaltyReason, kept[i].penaltyReason);
        EXPECT_EQ(p.pitStops, kept[i].pitStops);
        EXPECT_EQ(p.finished, kept[i].finished);
        EXPECT_EQ(p.raceTimeAtLap, kept[i].raceTimeAtLap);
    }
    EXPECT_EQ(a.pendingPit[1], 3);
    EXPECT_EQ(a.lapStartStep, 9000u + race->countdown * 100u);
}

bool InSet(const Car& car) {
    const PhysicsSet& set = CurrentGame->physics;
    return std::find(set.members, set.members + set.count, &car) != set.members + set.count;
}

// A car left standing with its engine off comes to rest and leaves the
// physics set; the driver's controls bring it back, and so does another car
// that drives into it.
TEST_F(CarRules, ARestingCarWakesWhenDrivenOrTouched) {
    Car& car = StartedRace("Pellard", "IJ", 2, 3, 2);
    Car& other = *race->slots[1].car;
    other.driverless = 1;
    other.ghostState = -1; // held where the test puts it
    auto rest = [&] {
        EngineStop(car.engine);
        // The engine runs down first, then a hundred quiet steps.
        for (int i = 0; i < 100 && InSet(car); ++i) RunFrames(10);
    };
    rest();
    ASSERT_FALSE(InSet(car));
    EXPECT_EQ(car.awake, 0);
    uint32_t counted = car.stepCounter;
    RunFrames(10);
    EXPECT_FALSE(InSet(car)) << "nothing changed";
    EXPECT_GT(car.stepCounter, counted) << "a resting car keeps counting";

    script = [](uint32_t, uint16_t* w) { w[CarWordThrottle] = 30000; };
    RunFrames(1);
    EXPECT_TRUE(InSet(car)) << "the throttle";
    script = [](uint32_t, uint16_t*) {};
    rest();
    ASSERT_FALSE(InSet(car));

    // The other car, awake and solid, overlapping it.
    other.ghostState = 0;
    other.driverless = 0;
    other.position = car.position;
    other.position.x += M;
    other.predictedPosition = other.position;
    other.awake = 1;
    PhysicsSetAdd(CurrentGame->physics, &other);
    RunFrames(1);
    EXPECT_TRUE(InSet(car)) << "the touch";
}

// A car stopped with its engine idling keeps it running until it has been
// left alone for 40 s: no device press and no pedal, steering or shift input
// since it came to rest. A long drive without a device press before the stop
// does not count.
TEST_F(CarRules, AStoppedCarsEngineIsStoppedOnlyWhenLeftAlone) {
    Car& car = StartedRace("Dunmere", "UO", 1);
    const struct {
        int32_t sincePress, sinceRest;
        bool running;
    } cases[] = {{5000, 10, true}, {5000, 3999, true}, {300, 5000, true}, {4001, 4001, false}};
    for (const auto& c : cases) {
        car.engine.running = 1;
        car.engine.speed = 0.9f * car.engine.idleSpeed;
        car.progress.lastActivityStep = int32_t(car.stepCounter) - c.sincePress;
        car.stopStep = car.stepCounter - uint32_t(c.sinceRest);
        CarStopUnattendedEngine(car);
        EXPECT_EQ(car.engine.running != 0, c.running) << c.sincePress << " " << c.sinceRest;
    }
}

// A stalled engine (no speed, still marked running) does not start again by
// itself, whatever the throttle; the ignition key brings it back: its first
// press switches the stalled engine off, the next cranks it up to idle, and
// the car drives off in first gear.
TEST_F(CarRules, AStalledEngineStartsAgainWithTheIgnitionKey) {
    Car& car = StartedRace("Dunmere", "UO", 1);
    EngineModel& engine = car.engine;
    auto press = [&](CarControlWord word) {
        script = [word](uint32_t, uint16_t* w) { w[word] = 1; };
        RunFrames(1);
        script = [word](uint32_t, uint16_t* w) { w[word] = 0; };
    };
    engine.speed = engine.smoothedSpeed = 0;
    script = [](uint32_t, uint16_t* w) { w[CarWordThrottle] = 40000; };
    RunFrames(100);
    EXPECT_EQ(engine.speed, 0) << "no start without the key";
    EXPECT_EQ(engine.running, 1);

    press(CarWordIgnition);
    EXPECT_EQ(engine.running, 0) << "the first press switches it off";
    RunFrames(100);
    EXPECT_EQ(engine.speed, 0);
    press(CarWordIgnition);
    EXPECT_EQ(engine.running, 1);
    RunFrames(100);
    EXPECT_GE(engine.speed, engine.idleSpeed) << "cranked and running";

    press(CarWordShiftUp);
    RunFrames(200);
    EXPECT_EQ(car.driver.gear, GearFirst);
    EXPECT_GT(car.speed, 2.0f) << "drives off";
}

} // namespace
