// The game step over the generated Dunmere: the physics track it builds and
// the cars it places and steps.
#include "race/race_game.h"

#include "vehicle/car.h"
#include "vehicle/default_car_data.h"
#include "vehicle/physics_track.h"
#include "world/track_world.h"
#include "world/world.h"

#include <gtest/gtest.h>

TEST(RaceGame, StartsWithTheTracksKnockablesAsBodiesAndStepsItsCars) {
    DefaultCarData data;
    ASSERT_TRUE(data.Enter());
    TrackWorld* world = NewWorld();
    ASSERT_EQ(OpenTrackWorld(world, "Dunmere", "UO", 0, 0, 1, 0, 0), 1);
    while (!LoadTrackWorldStep(world)) {
    }
    ASSERT_FALSE(world->failed);
    CurrentWorld = world;

    ASSERT_TRUE(RaceGameStart(world));
    ASSERT_NE(CurrentPhysicsScene.track, nullptr);
    // Dunmere's five cones and six tyre stacks.
    EXPECT_EQ(CurrentPhysicsScene.track->MovableCount(), 11);
    for (int i = 0; i < CurrentPhysicsScene.track->MovableCount(); ++i)
        EXPECT_NE(CurrentPhysicsScene.track->MovableBody(i), nullptr) << i;

    Car* car = CreateCarFromFile("KDN");
    ASSERT_NE(car, nullptr);
    // The second add is refused although its other argument differs, so it is the car itself that
    // may be in the game only once.
    EXPECT_EQ(RaceGameAddCar(car, 0), 0);
    EXPECT_EQ(RaceGameAddCar(car, 1), -1); // once only
    EXPECT_EQ(RaceGamePlayerCar(), car);
    // One call is one step, so the counter must read exactly 100; adding the car must not have
    // counted as a step.
    for (int i = 0; i < 100; ++i) RaceGameStep();
    EXPECT_EQ(RaceGameStepCount(), 100u);
    EXPECT_TRUE(car->wheelStates[0].load > 0) << "standing on its wheels";

    // Ending the game drops the track and forgets the player car but leaves the car itself alive,
    // so the test destroys it. CurrentWorld is cleared before the world is deleted, so it does not
    // point at a deleted one.
    RaceGameEnd();
    EXPECT_EQ(RaceGamePlayerCar(), nullptr);
    EXPECT_EQ(CurrentPhysicsScene.track, nullptr);
    DestroyCar(car);
    CurrentWorld = nullptr;
    DeleteWorld(world);
    data.Leave();
}
