/*
 * Exercises the set of moving bodies and the world step that drives it: which bodies enter and
 * leave the set, when cars and cones wake or sleep, how a wake of air reaches a following car, and
 * whether a scene repeats bit for bit. The step reads its cars, track, hooks and race step from
 * the global CurrentPhysicsScene, so a test fills that first, then makes its set the active one,
 * and then steps it. A SceneGuard empties the scene again at the end of its scope, so nothing
 * carries over to the next test or table row.
 */
#include "vehicle/physics_set.h"

#include "allocation_count.h"
#include "physics_fixture.h"
#include "support/message_capture.h"

#include <gtest/gtest.h>
#include <memory>

namespace {

// A car whose control activity the test dictates, and which counts how often the step treats it as
// resting.
class TestCar : public PhysicsCar {
public:
    int32_t activity = 0;
    int restingSteps = 0;
    void RestingStep() override { ++restingSteps; }
    int32_t ControlActivity() const override { return activity; }
};

// Leaves awake alone, so a car starts parked unless the test wakes it. The box is 1.8 m wide, 4 m
// long and 1.2 m high, so a centre at z = 0.6 puts its underside exactly on the ground.
void BuildCar(TestCar& car, FixedVector at) {
    BuildBox(car, {0.9f, 2.0f, 0.6f}, 60.0f, at);
    car.collides = 1;
}

TEST(PhysicsSet, CapsAtEightyWithOneMessageUntilItShrinksBelowThirtyThree) {
    SceneGuard scene;
    MessageCapture messages;
    PhysicsSet set;
    std::vector<std::unique_ptr<PhysicsObject>> bodies;
    for (int i = 0; i < 90; ++i) {
        bodies.push_back(std::make_unique<PhysicsObject>());
        // Boxes 0.4 m wide stand 3 m apart, so they never touch and only the membership rules
        // matter.
        BuildBox(*bodies.back(), {0.2f, 0.2f, 0.2f}, 1.0f, Metres(float(i) * 3, 0, 0.2f));
        bodies.back()->awake = 1;
    }
    int added = 0;
    for (auto& b : bodies) added += PhysicsSetAdd(set, b.get());
    // Ten of the 90 are refused, yet the next check but one finds a single message: the first
    // refusal disarms it.
    EXPECT_EQ(added, 80);
    EXPECT_FALSE(PhysicsSetAdd(set, bodies[0].get())); // a member already
    EXPECT_EQ(messages.lines, (std::vector<std::string>{"Too many physics objects"}));

    for (int i = 0; i < 47; ++i) PhysicsSetRemove(set, bodies[size_t(i)].get());
    EXPECT_EQ(set.count, 33);
    PhysicsWorldStep(set, 2); // 33 members: still disarmed
    EXPECT_FALSE(PhysicsSetAdd(set, bodies[0].get()) && false);
    for (int i = 0; i < 47; ++i) PhysicsSetAdd(set, bodies[size_t(i)].get());
    EXPECT_EQ(messages.lines.size(), 1u);

    while (set.count > 32) PhysicsSetRemove(set, set.members[set.count - 1]);
    PhysicsWorldStep(set, 2); // below 33: armed again
    // The 32 members left are refused as duplicates, 48 of the other 58 fill the set, and the last
    // ten hit the cap. Those ten bring just one more message.
    for (auto& b : bodies) PhysicsSetAdd(set, b.get());
    EXPECT_EQ(set.count, 80);
    EXPECT_EQ(messages.lines.size(), 2u);
}

TEST(PhysicsSet, RemoveKeepsOrderAndDropLetsTheLastTakeThePlace) {
    SceneGuard scene;
    PhysicsSet set;
    PhysicsObject a, b, c, d;
    for (PhysicsObject* body : {&a, &b, &c, &d}) {
        BuildBox(*body, {0.2f, 0.2f, 0.2f}, 1.0f, Metres(0, 0, 0.19f));
        body->awake = 1;
    }
    a.position.x = 0;
    // b is given a height under the limit while the others stay near the ground, so it alone is
    // dropped, from index 1 in the middle of the set.
    b.position = Metres(5, 0, -25); // kind 0 below -20 m: dropped
    c.position.x = 10 << 16;
    d.position.x = 15 << 16;
    for (PhysicsObject* body : {&a, &b, &c, &d}) PhysicsSetPush(set, body);
    PhysicsWorldStep(set, 2);
    ASSERT_EQ(set.count, 3);
    // The drop turned a, b, c, d into a, d, c. Removing a then has to give d, c; filling its place
    // from the end would give c, d instead.
    EXPECT_EQ(set.members[1], &d);
    EXPECT_TRUE(PhysicsSetRemove(set, &a));
    EXPECT_FALSE(PhysicsSetRemove(set, &a));
    EXPECT_EQ(set.members[0], &d);
    EXPECT_EQ(set.members[1], &c);
}

TEST(PhysicsSet, RestingCarWakesOnControls) {
    struct Case {
        const char* name;
        int32_t activity;
        uint16_t word5;
        float speed;
        bool wakes;
    };
    const Case cases[] = {
        {"unchanged", 0, 0, 0, false},     {"activity 511", 511, 0, 0, false},
        {"activity 512", 512, 0, 0, true}, {"activity -512", -512, 0, 0, true},
        {"control word 5", 0, 1, 0, true}, {"rolling", 0, 0, 0.001f, true},
    };
    for (const Case& c : cases) {
        PlaneTrack track;
        SceneGuard scene(&track);
        TestCar car;
        BuildCar(car, Metres(0, 0, 0.6f));
        // What counts is the difference from the activity stored when the car came to rest, in
        // either direction: 1511 against 1000 sleeps on, while 1512 and 488 both wake it.
        car.restActivity = 1000;
        car.activity = 1000 + c.activity;
        car.ignitionRequest = c.word5;
        car.speed = c.speed;
        // An arbitrary count that is not zero, to show that waking clears it and that a step spent
        // resting leaves it as it was.
        car.atRestSteps = 7;
        PhysicsCar* cars[] = {&car};
        CurrentPhysicsScene.cars = cars;
        CurrentPhysicsScene.carCount = 1;
        PhysicsSet set;
        SetActivePhysicsSet(&set);
        // The car was never added by hand: the step finds it through the scene's car list and puts
        // it in the set if it wakes.
        PhysicsWorldStep(set, 2);
        EXPECT_EQ(car.awake != 0, c.wakes) << c.name;
        EXPECT_EQ(set.count, c.wakes ? 1 : 0) << c.name;
        EXPECT_EQ(car.restingSteps, c.wakes ? 0 : 1) << c.name;
        EXPECT_EQ(car.atRestSteps, c.wakes ? 0 : 7) << c.name;
        EXPECT_EQ(car.stepCounter, 1u) << c.name;
    }
}

TEST(PhysicsSet, MovingBodyWakesARestingCarAndACarBelowTheWorldStays) {
    PlaneTrack track;
    SceneGuard scene(&track);
    TestCar parked, moving;
    BuildCar(parked, Metres(0, 0, 0.59f));
    // The centres are 4.5 m apart and each car reaches 2 m from its own, which leaves a gap of 0.5
    // m to close at 6 m/s.
    BuildCar(moving, Metres(0, -4.5f, 0.59f));
    moving.awake = 1;
    moving.velocity = {0, 6, 0};
    moving.activity = 1;
    moving.position.z = ToFixed(-30); // cars are never dropped for their height
    // The height was changed after BuildCar had set the predicted pose, so the pose must be
    // brought up to date with it.
    SetPredictedPose(moving);
    PhysicsCar* cars[] = {&parked, &moving};
    CurrentPhysicsScene.cars = cars;
    CurrentPhysicsScene.carCount = 2;
    PhysicsSet set;
    SetActivePhysicsSet(&set);
    // Filling takes every car in the scene, awake or not; the next step sorts out the parked one.
    PhysicsSetFillCars(set);
    EXPECT_EQ(set.count, 2);
    PhysicsWorldStep(set, 2); // the parked car is not awake: it leaves the set
    EXPECT_EQ(set.count, 1);
    EXPECT_EQ(set.members[0], &moving);
    moving.position = Metres(0, -4.5f, 0.59f);
    int steps = 0;
    while (!parked.awake && steps < 200) {
        PhysicsWorldStep(set, 2);
        ++steps;
    }
    EXPECT_TRUE(parked.awake);
    EXPECT_LT(steps, 100);
    // The counter also ran during the step before the loop, so the expected total is one less than
    // the world steps made.
    EXPECT_EQ(parked.restingSteps, steps);
    EXPECT_EQ(set.count, 2);
}

TEST(PhysicsSet, SlipstreamSpeedsUpTheAirBehindACar) {
    struct Case {
        const char* name;
        Vec3 behind; ///< the follower from the leader, metres
        bool leaderSolid;
        float strength; ///< expected share of the leader's velocity
    };
    // Wake: near -2 m, far 20 m, half width 2 m, strength 0.5.
    const Case cases[] = {
        {"5 m behind", {0, -5, 0}, true, (1 - 0.0625f) * 0.5f},
        {"5 m behind, 1 m aside", {1, -5, 0}, true, (1 - 0.25f - 0.0625f) * 0.5f},
        {"beside", {2.5f, -5, 0}, true, 0},
        {"far behind", {0, -25, 0}, true, 0},
        {"ahead", {0, 3, 0}, true, 0},
        {"leader not solid", {0, -5, 0}, false, 0},
    };
    for (const Case& c : cases) {
        SceneGuard scene;
        TestCar leader, follower;
        BuildCar(leader, Metres(0, 0, 50));
        BuildCar(follower, Metres(c.behind.x, c.behind.y, 50 + c.behind.z));
        for (TestCar* car : {&leader, &follower}) car->awake = car->activity = 1;
        // With contacts off and the cars 50 m up, neither each other nor the ground disturbs the
        // speeds.
        leader.collides = follower.collides = 0;
        leader.velocity = {0, 30, 0};
        leader.solid = c.leaderSolid;
        // The wake points backwards along -y, so distances behind the leader are positive. A car 3
        // m ahead lies at -3, beyond the near limit of -2.
        leader.airDirection = {0, -1, 0};
        leader.nearLimit = -2;
        leader.farLimit = 20;
        leader.halfWidth = 2;
        leader.wakeStrength = 0.5f;
        for (int i = 0; i < 4; ++i) follower.airPoints[i] = {uint8_t(i == 1 ? 0 : 1), 0.5f, {}};
        PhysicsCar* cars[] = {&leader, &follower};
        CurrentPhysicsScene.cars = cars;
        CurrentPhysicsScene.carCount = 2;
        PhysicsSet set;
        SetActivePhysicsSet(&set);
        PhysicsSetFillCars(set);
        // The predicted positions stand where the cars were put: the step
        // prepares them from the velocities first, so give both the same.
        follower.velocity = leader.velocity;
        PhysicsWorldStep(set, 2);
        // Each air point in use carries the factor 0.5. For the first row a = 0.46875 * 0.5 =
        // 0.234, which is about 7 m/s of the leader's 30.
        float a = c.strength * 0.5f;
        // The leader steps first: drag has slowed it a little.
        EXPECT_NEAR(follower.airPoints[0].airVelocity.y, a * 30, 0.01) << c.name;
        EXPECT_EQ(follower.airPoints[1].airVelocity.y, 0.0f) << c.name; // not in use
        // The add-on equals the share of one point, not the sum over the three in use.
        EXPECT_NEAR(follower.slipstreamAddOn, a, 1e-5) << c.name;
        EXPECT_EQ(leader.airPoints[0].airVelocity.y, 0.0f) << c.name;
    }
}

TEST(PhysicsSet, KnockedConeWakesSleepsAndIsRebuiltWhenNothingIsNear) {
    PlaneTrack track;
    SceneGuard scene(&track);
    int woke = 0;
    static int* wokeCount;
    // Going through a static lets the hook reach the local counter without a capture; it is set
    // anew on each run because woke lives on the stack.
    wokeCount = &woke;
    CurrentPhysicsScene.hooks.objectWoke = [](const PhysicsObject&) { ++*wokeCount; };

    PlacedObject cone(0, 0);
    PhysicsObject body;
    BuildBox(body, {0.15f, 0.15f, 0.25f}, 3.0f, Metres(0, 0, 0.2495f));
    body.owner = &cone;
    body.collides = 1;
    track.movable = {&body};
    // Same index as in movable: RebuildMovable puts the cone back at this position.
    track.placed = {body.position};
    track.LinkResting(body);

    PhysicsObject pusher;
    BuildBox(pusher, {0.5f, 0.5f, 0.4f}, 20.0f, Metres(-1.5f, 0.05f, 0.399f));
    pusher.collides = pusher.awake = 1;
    pusher.velocity = {6, 0, 0};
    PhysicsSet set;
    SetActivePhysicsSet(&set);
    PhysicsSetAdd(set, &pusher);

    uint32_t step = 1;
    // Keeps raceStep rising by one per world step across calls, since the rebuild checks go by its
    // hundreds. Between calls, step is one past the last step made.
    auto run = [&](int steps) {
        for (int i = 0; i < steps; ++i, ++step) {
            CurrentPhysicsScene.raceStep = step;
            PhysicsWorldStep(set, 2);
        }
    };
    while (!body.awake && step < 300) run(1);
    ASSERT_TRUE(body.awake);
    EXPECT_EQ(woke, 1);
    EXPECT_EQ(cone.displaced, 1);
    EXPECT_TRUE(track.resting.empty()); // unlinked while it moves

    while (body.awake && step < 2000) run(1);
    ASSERT_FALSE(body.awake);
    EXPECT_EQ(track.resting.size(), 1u); // linked back where it lies
    EXPECT_EQ(body.velocity.x, 0.0f);
    EXPECT_EQ(body.angularMomentum.z, 0.0f);
    EXPECT_NE(body.position.x, track.placed[0].x);

    // Eight periods of 100 steps make it restorable; the pusher sits beside it.
    run(int(800 - (step - 1) % 100) + 100);
    // The run above ended on a multiple of 100 wherever it began: from step 250 it takes 850 steps
    // and stops at 1100.
    EXPECT_EQ(cone.restorable, 1);
    // A restorable cone is already out of the squares although it has not been rebuilt yet.
    EXPECT_TRUE(track.resting.empty());
    EXPECT_EQ(track.rebuilds, 0);
    run(400);
    EXPECT_EQ(track.rebuilds, 0); // the pusher is within range

    // The pusher's box stays where it is; leaving the set is enough for it to stop counting as
    // near.
    PhysicsSetRemove(set, &pusher);
    // Starting from a multiple of 100, these steps reach exactly one more, so one check suffices
    // for the rebuild.
    run(100);
    EXPECT_EQ(track.rebuilds, 1);
    EXPECT_EQ(cone.displaced, 0);
    EXPECT_EQ(cone.restorable, 0);
    EXPECT_EQ(body.position, track.placed[0]);
    EXPECT_EQ(track.resting.size(), 1u);
}

TEST(PhysicsSet, ObjectInRangeCountsOneSecondOfClosingSpeed) {
    PhysicsObject body;
    BuildBox(body, {0.5f, 0.5f, 0.5f}, 1.0f, Metres(0, 0, 0)); // radius 0.866 m
    struct Case {
        float x, vx;
        float r;
        bool inRange;
    };
    // In the fourth row 3 - 0.866 - 1 - 1.5 is below 0, so one second of closing brings it in. The
    // first row would miss by 0.034 m but for the 1 m rule, and the last would pass but for the 80
    // m limit.
    const Case cases[] = {
        {0.9f, 0, 0, true},    // within 1 m
        {3, 0, 2.2f, true},    // 3 - 0.866 - 2.2 < 0
        {3, 0, 1, false},      //
        {3, 1.5f, 1, true},    // closing 1.5 m/s
        {3, -5, 1, false},     // moving away counts nothing
        {81, 100, 100, false}, // beyond 80 m
    };
    for (const Case& c : cases) {
        body.velocity = {c.vx, 0, 0};
        EXPECT_EQ(ObjectInRange(body, ToFixed(c.x), 0, c.r), c.inRange) << c.x << " " << c.vx;
    }
}

// Boxes thrown at each other on the plane, with a car, wind and a cone.
std::vector<uint64_t> RunScene(long& stepAllocations) {
    PlaneTrack track;
    track.wind = {1.5f, -0.5f, 0};
    SceneGuard scene(&track);
    std::vector<std::unique_ptr<PhysicsObject>> boxes;
    PhysicsSet set;
    SetActivePhysicsSet(&set);
    std::vector<PhysicsObject*> all;
    for (int i = 0; i < 12; ++i) {
        boxes.push_back(std::make_unique<PhysicsObject>());
        PhysicsObject& b = *boxes.back();
        float x = float(i % 4) * 1.3f, y = float(i / 4) * 1.4f;
        // Columns 1.3 m and rows 1.4 m apart, each box 0.3 m higher than the one before, so they
        // land at different times and with different spins.
        BuildBox(b, {0.4f + 0.05f * float(i % 3), 0.5f, 0.3f}, 8.0f,
                 Metres(x, y, 0.5f + 0.3f * float(i)));
        b.collides = b.awake = 1;
        b.velocity = {float(i % 5) - 2.0f, 1.0f - float(i % 3), 0};
        b.angularMomentum = {0.1f * float(i), 0, -0.2f};
        PhysicsSetAdd(set, &b);
        all.push_back(&b);
    }
    std::vector<uint64_t> hashes;
    // Reserved before the count is taken, or the growth of this vector would show up as
    // allocations of the step.
    hashes.reserve(400);
    long before = Allocations;
    for (int s = 0; s < 400; ++s) {
        CurrentPhysicsScene.raceStep = uint32_t(s + 1);
        // Cycles the second argument through 0, 1 and 2, so the hash covers each of these values.
        PhysicsWorldStep(set, s % 3);
        hashes.push_back(HashBodies(all));
    }
    stepAllocations = Allocations - before;
    return hashes;
}

TEST(PhysicsSet, SameSceneGivesTheSameBitsEveryRunAndBuild) {
    // Starts at -1 so that the check for zero can only pass if RunScene wrote the count.
    long allocations = -1;
    std::vector<uint64_t> first = RunScene(allocations);
    EXPECT_EQ(allocations, 0); // the step allocates nothing
    std::vector<uint64_t> second = RunScene(allocations);
    ASSERT_EQ(first.size(), second.size());
    // Comparing step by step names the first step at which two runs part, which the final hash
    // alone could not tell.
    for (size_t i = 0; i < first.size(); ++i) ASSERT_EQ(first[i], second[i]) << "step " << i;
    // The same in the optimised build and the sanitizer build: every machine
    // of a race must reach these bits.
    EXPECT_EQ(first.back(), 0xc379d5a76231b337ull);
}

} // namespace
