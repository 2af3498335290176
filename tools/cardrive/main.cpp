// Drives each default car with full throttle and automatic gears and prints
// its 0-100 km/h time, standing 400 m time and top speed:
//   tvn_cardrive [data folder] [car code...]
// The standing start runs from the first start position of the generated
// Dunmere up its start straight, the car held on the straight's heading;
// the top speed is reached on open level ground (no straight of the track is
// long enough), within 120 s.
#include "core/base/car_table.h"
#include "core/base/ui_text.h"
#include "platform/files.h"
#include "race/race_game.h"
#include "render/car_models.h"
#include "vehicle/car_controls.h"
#include "vehicle/car_place.h"
#include "vehicle/car_step.h"
#include "vehicle/engine.h"
#include "vehicle/physics_set.h"
#include "vehicle/physics_track.h"
#include "vehicle/tyre_contact.h"
#include "vehicle/tyre_tables.h"
#include "world/track_world.h"
#include "world/world.h"

#include <cmath>
#include <cstdio>
#include <vector>

namespace {

struct Figures {
    float to100 = -1, quarter = -1, quarterSpeed = 0, top = 0;
};

// Full throttle with the automatic gearbox and clutch, steering held on the
// heading the car started with.
void Drive(Car& car, float heading) {
    car.controls[1] = 65535;
    car.controls[2] = 0;
    // Out of neutral with a press of the shift-up button; the gearbox then
    // shifts by itself.
    car.controls[3] = car.driver.gear == GearNeutral && car.stepCounter % 20 < 10 ? 1 : 0;
    float yaw = std::atan2(-car.orientation.m[0][1], car.orientation.m[1][1]);
    float error = std::remainder(heading - yaw, 2 * 3.14159265f);
    float steer = std::clamp(error * 3.0f - CarYawRate(car) * 0.3f, -1.0f, 1.0f);
    car.controls[0] = uint16_t(std::lround(32768 - steer * 20000));
}

void Prepare(Car& car) {
    car.helpWords[HelpAutoShift] = 1;
    car.helpWords[HelpAutoClutch] = 1;
    CarSetFuelPercent(car, 50);
    EngineStart(car.engine);
}

Figures Run(const char* code, TrackWorld* world) {
    Figures f;
    Car* car = CreateCarFromFile(code);
    if (!car) return f;
    RaceGameStart(world);
    RaceGameAddCar(car, 0);
    float heading = std::atan2(-car->orientation.m[0][1], car->orientation.m[1][1]);
    Prepare(*car);
    for (int i = 0; i < 100; ++i) RaceGameStep(); // settle on the grid
    FixedVector start = car->position;
    for (int step = 1; step <= 6000 && (f.to100 < 0 || f.quarter < 0); ++step) {
        Drive(*car, heading);
        RaceGameStep();
        float t = float(step) * 0.01f;
        if (f.to100 < 0 && car->speed >= 100 / 3.6f) f.to100 = t;
        float dx = float(car->position.x - start.x) / 65536, dy = float(car->position.y - start.y) / 65536;
        if (f.quarter < 0 && dx * dx + dy * dy >= 400 * 400) {
            f.quarter = t;
            f.quarterSpeed = car->speed * 3.6f;
        }
    }
    RaceGameEnd();

    // Top speed on level ground.
    PhysicsSet set;
    PhysicsSetInit(set);
    PhysicsCar* cars[1] = {car};
    CurrentPhysicsScene = PhysicsScene{};
    CurrentPhysicsScene.cars = cars;
    CurrentPhysicsScene.carCount = 1;
    TrackWorld* keep = CurrentWorld;
    CurrentWorld = nullptr;
    car->position = {0, 0, 0};
    PlaceCarOnTrack(*car, 0, 0, 0);
    Prepare(*car);
    SetActivePhysicsSet(&set);
    PhysicsSetAdd(set, car);
    for (int step = 0; step < 12000; ++step) {
        Drive(*car, 0);
        PhysicsWorldStep(set, 2);
        f.top = std::max(f.top, car->speed * 3.6f);
    }
    ClearActivePhysicsSet();
    CurrentPhysicsScene = PhysicsScene{};
    CurrentWorld = keep;
    DestroyCar(car);
    return f;
}

} // namespace

int main(int argc, char** argv) {
    const char* folder = argc > 1 ? argv[1] : ".";
    if (!platform::ChangeWorkingFolder(folder)) {
        std::fprintf(stderr, "cannot open the data folder %s\n", folder);
        return 1;
    }
    ResetUiTexts();
    BuildTyreSurfaceTable();
    BuildTyreGripCurves();
    if (const char* missing = LoadCarModels(false)) {
        std::fprintf(stderr, "cannot load %s\n", missing);
        return 1;
    }
    CarHooks.findBuiltInObject = FindBuiltInObject;
    TrackWorld* world = NewWorld();
    if (!OpenTrackWorld(world, "Dunmere", "UO", 0, 0, 1, 0, 0)) {
        std::fprintf(stderr, "cannot load the generated track\n");
        return 1;
    }
    while (!LoadTrackWorldStep(world)) {
    }
    if (world->failed) {
        std::fprintf(stderr, "cannot load the generated track\n");
        return 1;
    }
    CurrentWorld = world;
    std::vector<const char*> codes;
    for (int i = 2; i < argc; ++i) codes.push_back(argv[i]);
    if (codes.empty())
        for (int row = 0; row < CarCount; ++row) codes.push_back(CarNameTable[row].code);
    std::printf("car   kg    kW   0-100 km/h  400 m (km/h)   top km/h\n");
    for (const char* code : codes) {
        Car* probe = CreateCarFromFile(code);
        if (!probe) {
            std::printf("%-4s  cannot be read\n", code);
            continue;
        }
        float mass = probe->mass, kw = probe->engine.maxPower / 1000;
        DestroyCar(probe);
        Figures f = Run(code, world);
        std::printf("%-4s %5.0f %5.0f %8.2f s  %6.2f s (%3.0f) %8.0f\n", code, mass, kw, f.to100,
                    f.quarter, f.quarterSpeed, f.top);
    }
    CurrentWorld = nullptr;
    DeleteWorld(world);
    FreeCarModels();
    return 0;
}
