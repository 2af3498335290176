#pragma once
// The generated Dunmere from the default data folder with the default cars
// on it: each car is read from its definition with its body model, placed on
// a start position and stepped by the world step.

#include "core/base/ui_text.h"
#include "platform/files.h"
#include "render/object3d.h"
#include "vehicle/car_place.h"
#include "vehicle/car_step.h"
#include "vehicle/physics_set.h"
#include "vehicle/physics_world_track.h"
#include "vehicle/tyre_contact.h"
#include "vehicle/tyre_tables.h"
#include "world/track_world.h"
#include "world/world.h"

#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <string>
#include <vector>

// The body models of the default cars, loaded once from "data\veh".
inline const Object3D* DefaultCarModel(const char* code) {
    static std::map<std::string, std::unique_ptr<Object3D>> models;
    auto it = models.find(code);
    if (it == models.end()) {
        auto model = std::make_unique<Object3D>();
        InitObject3D(model.get());
        std::string path = std::string("data\\veh\\") + code + ".vob";
        if (LoadObjectFile(model.get(), nullptr, path.c_str(), 1, code) != 1) model.reset();
        it = models.emplace(code, std::move(model)).first;
    }
    return it->second.get();
}

struct CarDeleter {
    void operator()(Car* car) const { DestroyCar(car); }
};
using CarPtr = std::unique_ptr<Car, CarDeleter>;

class TrackCars : public ::testing::Test {
public:
    void SetUp() override {
        ResetUiTexts();
        BuildTyreSurfaceTable();
        BuildTyreGripCurves();
        previous = std::filesystem::current_path().string();
        ASSERT_TRUE(platform::ChangeWorkingFolder(TVN_RUNTIME_DIR));
        CarHooks.findBuiltInObject = DefaultCarModel;
        world = NewWorld();
        ASSERT_EQ(OpenTrackWorld(world, "Dunmere", "UO", 0, 0, 1, 0, 0), 1);
        while (!LoadTrackWorldStep(world)) {
        }
        ASSERT_FALSE(world->failed);
        CurrentWorld = world;
        track = std::make_unique<WorldPhysicsTrack>(world);
        CurrentPhysicsScene = PhysicsScene{};
        CurrentPhysicsScene.track = track.get();
        PhysicsSetInit(set);
        SetActivePhysicsSet(&set);
    }
    void TearDown() override {
        CurrentPhysicsScene = PhysicsScene{};
        ClearActivePhysicsSet();
        cars.clear();
        scene.clear();
        CarRace = CarRaceHooks{};
        CurrentWorld = nullptr;
        DeleteWorld(world);
        CarHooks.findBuiltInObject = nullptr;
        platform::ChangeWorkingFolder(previous);
    }

    // A default car on start position n, awake in the set, with a full tank.
    Car& AddCar(const char* code, int n) {
        CarPtr car(CreateCarFromFile(code));
        EXPECT_NE(car, nullptr) << code;
        FixedVector at;
        float heading;
        GetStartPosition(world, at, heading, n);
        car->position = at;
        CarSetFuelPercent(*car, 100);
        PlaceCarOnTrack(*car, heading, 1, 1);
        cars.push_back(std::move(car));
        scene.push_back(cars.back().get());
        CurrentPhysicsScene.cars = scene.data();
        CurrentPhysicsScene.carCount = int(scene.size());
        PhysicsSetAdd(set, cars.back().get());
        return *cars.back();
    }

    void Step(int steps) {
        for (int i = 0; i < steps; ++i) {
            CurrentPhysicsScene.raceStep = raceStep++;
            PhysicsWorldStep(set, 2);
        }
    }

    std::string previous;
    TrackWorld* world = nullptr;
    std::unique_ptr<WorldPhysicsTrack> track;
    PhysicsSet set;
    std::vector<CarPtr> cars;
    std::vector<PhysicsCar*> scene;
    uint32_t raceStep = 0;
};

// FNV-1a over the bytes of the values.
inline uint64_t HashBytes(uint64_t h, const void* data, size_t size) {
    const auto* p = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < size; ++i) h = (h ^ p[i]) * 1099511628211ull;
    return h;
}

// The moving state of a car: pose, motion, engine and every wheel's spin,
// compression and contact.
inline uint64_t CarStateHash(const Car& car) {
    uint64_t h = 14695981039346656037ull;
    h = HashBytes(h, &car.position, sizeof car.position);
    h = HashBytes(h, &car.orientation, sizeof car.orientation);
    h = HashBytes(h, &car.velocity, sizeof car.velocity);
    h = HashBytes(h, &car.angularMomentum, sizeof car.angularMomentum);
    h = HashBytes(h, &car.engine.speed, sizeof car.engine.speed);
    h = HashBytes(h, &car.fuel, sizeof car.fuel);
    for (const CarWheel& w : car.wheelStates) {
        h = HashBytes(h, &w.angularSpeed, sizeof w.angularSpeed);
        h = HashBytes(h, &w.compression, sizeof w.compression);
        h = HashBytes(h, &w.wheelForce, sizeof w.wheelForce);
        h = HashBytes(h, &w.tread[0].ribs[1].coreHeat, sizeof(float));
    }
    return h;
}
