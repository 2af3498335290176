#pragma once
// The generated Dunmere from the default data folder with the default cars
// on it: each car is read from its definition with its body model, placed on
// a start position and stepped by the world step.

#include "default_car_data.h"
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

struct CarDeleter {
    void operator()(Car* car) const { DestroyCar(car); }
};
using CarPtr = std::unique_ptr<Car, CarDeleter>;

class TrackCars : public ::testing::Test {
public:
    void SetUp() override {
        ASSERT_TRUE(data.Enter());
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
        data.Leave();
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

    DefaultCarData data;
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
