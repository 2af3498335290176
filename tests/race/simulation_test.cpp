// The simulation alone, as a dedicated host or the replay check runs it: a
// site generated here and loaded through every loader stage, cars on its
// grid, race steps with their pedals, and nothing of the drawing, the sound
// or the toolkit linked or filled (and, under CTest, no display). The same
// inputs give the same bits twice.
#include "race/race_game.h"

#include "core/base/ui_hooks.h"
#include "platform/files.h"
#include "support/temp_dir.h"
#include "tracks.h"
#include "vehicle/car.h"
#include "vehicle/car_controls.h"
#include "vehicle/default_car_data.h"
#include "vehicle/engine.h"
#include "vehicle/physics_set.h"
#include "world/track_world.h"
#include "world/world.h"
#include "world/world_drawing.h"

#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

constexpr const char* kSite = "Harnwick";
const char* const kCars[] = {"KDN", "KDN", "KDN"};

struct RunResult {
    CarChecks checks;
    std::vector<double> moved; ///< metres from the grid place
};

double Metres(const FixedVector& a, const FixedVector& b) {
    return std::hypot(double(a.x) - b.x, double(a.y) - b.y) / 65536;
}

// Three seconds on the grid's first places with the throttle down, each car a
// little more than the one before; the shift button is pressed and released
// until first gear is in, the automatic clutch helping.
RunResult Drive(TrackWorld* world, const std::vector<Car*>& cars) {
    RunResult result;
    EXPECT_TRUE(RaceGameStart(world));
    std::vector<FixedVector> grid;
    for (size_t i = 0; i < cars.size(); ++i) {
        EXPECT_EQ(RaceGameAddCar(cars[i], int(i)), int(i));
        CarSetFuelPercent(*cars[i], 50);
        EngineStart(cars[i]->engine);
        cars[i]->helpWords[HelpAutoClutch] = 1;
        grid.push_back(cars[i]->position);
    }
    for (int step = 0; step < 300; ++step) {
        for (size_t i = 0; i < cars.size(); ++i) {
            Car& car = *cars[i];
            car.controls[0] = 0x8000;
            car.controls[1] = uint16_t(40000 + 8000 * i);
            car.controls[3] = car.driver.gear == GearNeutral && step % 20 < 10 ? 1 : 0;
        }
        RaceGameStep();
    }
    result.checks = RaceGameCarChecks();
    for (size_t i = 0; i < cars.size(); ++i)
        result.moved.push_back(Metres(cars[i]->position, grid[i]));
    RaceGameEnd();
    return result;
}

TEST(Simulation, ARaceOverAGeneratedSiteStepsAloneAndTheSameTwice) {
    // Nothing above the simulation has filled its seams.
    EXPECT_EQ(WorldDrawing.generateMeshes, nullptr);
    EXPECT_EQ(WorldStepOutput.stepped, nullptr);
    EXPECT_EQ(Ui.message, nullptr);

    DefaultCarData data;
    ASSERT_TRUE(data.Enter());
    std::vector<Car*> first, second;
    for (const char* code : kCars) {
        first.push_back(CreateCarFromFile(code));
        second.push_back(CreateCarFromFile(code));
        ASSERT_NE(first.back(), nullptr) << code;
        ASSERT_NE(second.back(), nullptr) << code;
    }
    {
        TempDir dir;
        for (const char* folder : {"data", "data/wld", "data/knw"})
            ASSERT_TRUE(platform::MakeDirectory(folder));
        TrackWorld* made = NewWorld();
        std::string error;
        ASSERT_TRUE(BuildSite(made, kSite, error)) << error;
        ASSERT_TRUE(WriteWorldFile(made, (std::string("data\\wld\\") + kSite + ".wld").c_str()));
        DeleteWorld(made);

        TrackWorld* world = NewWorld();
        // Meshes are asked for, but without the drawing none are built.
        ASSERT_EQ(OpenTrackWorld(world, kSite, "HY", 1, 0, 1, 0, 0), 1);
        int steps = 0;
        while (!LoadTrackWorldStep(world) && ++steps < 100000) {
        }
        ASSERT_FALSE(world->failed);
        EXPECT_EQ(world->buildMeshes, 0);
        EXPECT_EQ(world->meshes.count, 0);
        CurrentWorld = world;

        RunResult a = Drive(world, first), b = Drive(world, second);
        EXPECT_EQ(a.checks.body, b.checks.body);
        EXPECT_EQ(a.checks.wheels, b.checks.wheels);
        EXPECT_EQ(a.checks.engine, b.checks.engine);
        EXPECT_EQ(a.checks.progress, b.checks.progress);
        for (size_t i = 0; i < a.moved.size(); ++i) {
            EXPECT_GT(a.moved[i], 5.0) << "car " << i << " drove off its grid place";
            EXPECT_EQ(a.moved[i], b.moved[i]) << "car " << i;
        }

        CurrentWorld = nullptr;
        DeleteWorld(world);
    }
    for (Car* car : first) DestroyCar(car);
    for (Car* car : second) DestroyCar(car);
    data.Leave();
}

} // namespace
