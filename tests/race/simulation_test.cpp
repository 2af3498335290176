// The simulation alone, as a dedicated host or the replay check runs it: a
// site generated here and loaded through every loader stage, a race of cars
// on its grid, race steps with their pedals, and nothing of the drawing, the
// sound or the toolkit linked or filled (and, under CTest, no display). The
// same inputs give the same bits twice.
#include "race/game_session.h"
#include "race/race_record.h"

#include "core/base/frame_timing.h"
#include "core/base/ui_hooks.h"
#include "platform/files.h"
#include "support/temp_dir.h"
#include "tracks.h"
#include "vehicle/car.h"
#include "vehicle/car_checksums.h"
#include "vehicle/car_controls.h"
#include "vehicle/default_car_data.h"
#include "vehicle/engine.h"
#include "vehicle/physics_set.h"
#include "world/track_world.h"
#include "world/world.h"
#include "world/world_drawing.h"

#include <cmath>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

constexpr const char* kSite = "Harnwick";
constexpr int kCars = 3;

struct RunResult {
    CarChecks checks;
    std::vector<double> moved; ///< metres from the grid place
};

double Metres(const FixedVector& a, const FixedVector& b) {
    return std::hypot(double(a.x) - b.x, double(a.y) - b.y) / 65536;
}

// A race of three cars on the grid's first places: three seconds with the
// throttle down, each car a little more than the one before; the shift
// button is pressed and released until first gear is in, the automatic
// clutch helping, in a light wind. The race steps run one by one, without
// a session.
RunResult Drive() {
    RunResult result;
    Timing.seed = 1234; // the seed of the race's wind and start delay
    RaceRecord& race = *InitRace();
    SetRaceLength(race, 3);
    for (int i = 0; i < kCars; ++i) {
        PlayerInfo info{};
        info.type = PlayerLocalDriver; // the test drives every car itself
        info.id = uint8_t(i + 1);
        info.strategy[0] = 50;
        EXPECT_EQ(NewPlayerSlot(race, info), i);
        EXPECT_TRUE(ApplyCarChoice(race.slots[i].carInfo, "Karvel Dune"));
    }
    RaceControl.kind = SessionRace;
    GameSession* game = StartGame(nullptr, 0, 0);
    EXPECT_NE(game, nullptr);
    if (!game) return result;
    std::vector<FixedVector> grid;
    for (int i = 0; i < kCars; ++i) {
        race.slots[i].car->helpWords[HelpAutoClutch] = 1;
        grid.push_back(race.slots[i].car->position);
    }
    for (int step = 0; step < 300; ++step) {
        for (int i = 0; i < kCars; ++i) {
            Car& car = *race.slots[i].car;
            car.controls[CarWordSteer] = CarWordSteerCentre;
            car.controls[CarWordThrottle] = uint16_t(40000 + 8000 * i);
            car.controls[CarWordShiftUp] = car.driver.gear == GearNeutral && step % 20 < 10 ? 1 : 0;
        }
        GameStep(*game, 2, 1);
    }
    for (int i = 0; i < kCars; ++i) {
        ComputeCarChecksums(*race.slots[i].car, result.checks);
        result.moved.push_back(Metres(race.slots[i].car->position, grid[size_t(i)]));
    }
    EndGame();
    GameFrame(*game);
    FreeRace(&race);
    ResetRaceControl();
    ResetHostRules();
    return result;
}

TEST(Simulation, ARaceOverAGeneratedSiteStepsAloneAndTheSameTwice) {
    // Nothing above the simulation has filled its seams.
    EXPECT_EQ(WorldDrawing.generateMeshes, nullptr);
    EXPECT_EQ(WorldStepOutput.stepped, nullptr);
    EXPECT_EQ(Ui.message, nullptr);

    DefaultCarData data;
    ASSERT_TRUE(data.Enter());
    {
        TempDir dir;
        for (const char* folder : {"data", "data/wld", "data/knw"})
            ASSERT_TRUE(platform::MakeDirectory(folder));
        // The race loads its cars from the default data.
        for (const char* folder : {"veh", "engine"})
            std::filesystem::create_directory_symlink(std::filesystem::path(TVN_RUNTIME_DIR) /
                                                          "data" / folder,
                                                      std::filesystem::path("data") / folder);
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

        RunResult a = Drive(), b = Drive();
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
    data.Leave();
}

} // namespace
