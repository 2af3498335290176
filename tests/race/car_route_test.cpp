// A car that leaves the track on the generated Dunmere: the ground holds it
// beyond the run-off, and the game halts it once it is more than 20 m beyond
// the drivable width, where the world ends.
#include "race/race_game.h"

#include "vehicle/car.h"
#include "vehicle/car_place.h"
#include "vehicle/default_car_data.h"
#include "world/track_world.h"
#include "world/world.h"

#include <gtest/gtest.h>

TEST(CarRoute, TheGroundHoldsACarOffTheTrackUntilItLeavesTheWorld) {
    DefaultCarData data;
    ASSERT_TRUE(data.Enter());
    TrackWorld* world = NewWorld();
    ASSERT_EQ(OpenTrackWorld(world, "Dunmere", "UO", 0, 0, 1, 0, 0), 1);
    while (!LoadTrackWorldStep(world)) {
    }
    ASSERT_FALSE(world->failed);
    CurrentWorld = world;
    ASSERT_TRUE(RaceGameStart(world));
    Car* car = CreateCarFromFile("KDN");
    ASSERT_NE(car, nullptr);
    ASSERT_EQ(RaceGameAddCar(car, 0), 0);
    RaceGameStep();
    FixedVector grid = car->position;
    float heading = 0;
    GetStartPosition(world, grid, heading, 0);

    // The start straight runs north along x = 0 with 19 m of drivable width
    // each side: 30 m to its left the car stands on the ground.
    constexpr int32_t M = 65536;
    car->position = {grid.x - 30 * M, grid.y, grid.z};
    PlaceCarOnTrack(*car, heading, 1, 1);
    for (int i = 0; i < 300; ++i) RaceGameStep();
    EXPECT_GT(car->position.z, grid.z - 2 * M) << "fell through the world";
    EXPECT_GT(car->wheelStates[0].load, 0) << "not on its wheels";
    EXPECT_EQ(car->halted, 0);

    // 25 m beyond the drivable width it has left the world and stops.
    car->position = {grid.x - 44 * M, grid.y, grid.z};
    PlaceCarOnTrack(*car, heading, 1, 1);
    RaceGameStep();
    EXPECT_EQ(car->halted, 1);

    RaceGameEnd();
    DestroyCar(car);
    CurrentWorld = nullptr;
    DeleteWorld(world);
    data.Leave();
}
