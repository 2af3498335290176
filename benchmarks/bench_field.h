#pragma once
// A field of default cars on a loaded bench world: the first twenty on the
// start grid, the next twenty 90 m behind them, engines running at a steady
// throttle in automatic gears, all in the physics set of the scene.
#include "core/base/car_table.h"
#include "vehicle/car_controls.h"
#include "vehicle/car_place.h"
#include "vehicle/physics_set.h"
#include "vehicle/physics_world_track.h"
#include "world/track_world.h"

#include <vector>

struct BenchField {
    WorldPhysicsTrack track;
    PhysicsSet set;
    std::vector<Car*> cars;
    std::vector<PhysicsCar*> scene;

    BenchField(TrackWorld* world, int count, uint16_t throttle) : track(world) {
        for (int i = 0; i < count; ++i)
            if (Car* car = CreateCarFromFile(CarNameTable[i % CarCount].code)) cars.push_back(car);
        scene.assign(cars.begin(), cars.end());
        CurrentPhysicsScene = PhysicsScene{};
        CurrentPhysicsScene.track = &track;
        CurrentPhysicsScene.cars = scene.data();
        CurrentPhysicsScene.carCount = int(scene.size());
        Place(world, throttle);
        SetActivePhysicsSet(&set);
    }
    ~BenchField() {
        CurrentPhysicsScene = PhysicsScene{};
        ClearActivePhysicsSet();
        for (Car* car : cars) DestroyCar(car);
    }
    BenchField(const BenchField&) = delete;
    BenchField& operator=(const BenchField&) = delete;

    // Every car back on its place, engine started, the throttle held.
    void Place(TrackWorld* world, uint16_t throttle) {
        PhysicsSetInit(set);
        for (size_t i = 0; i < cars.size(); ++i) {
            Car& car = *cars[i];
            FixedVector at;
            float heading;
            GetStartPosition(world, at, heading, int(i % 20));
            at.y -= int32_t(i / 20) * 90 * 65536;
            car.position = at;
            PlaceCarOnTrack(car, heading, 1, 1);
            CarSetFuelPercent(car, 50);
            car.helpWords[HelpAutoShift] = car.helpWords[HelpAutoClutch] = 1;
            EngineStart(car.engine);
            car.controls[CarWordThrottle] = throttle;
            PhysicsSetAdd(set, &car);
        }
    }
};
