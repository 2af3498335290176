#pragma once
// The small test car with its setup applied and an engine whose values are
// set by hand, for the controls, drivetrain and gear tests; and a launch
// model that drives the engine and the wheels by hand in one dimension.

#include "car_fixture.h"
#include "vehicle/car_controls.h"
#include "vehicle/drivetrain.h"

#include <algorithm>
#include <memory>

float EngineTorqueAt(const EngineModel& engine, float w);
float EngineFrictionAt(const EngineModel& engine, float w);

inline void HandEngine(EngineModel& e) {
    e.idleSpeed = 90;
    e.peakTorque = 160;
    e.peakTorqueSpeed = 420;
    e.curveWidth = 320;
    e.frictionCoefficient = 0.00008f;
    e.inertia = 0.15f;
    e.revLimit = 750;
    e.maxTorque = 160;
    e.maxTorqueSpeed = 420;
    e.maxPowerSpeed = 600;
    e.maxClutchTorque = 420;
    e.clutchStiffness = 640;
    e.running = 1;
    e.speed = e.idleSpeed;
}

// Owns a car on the heap (the record is large).
struct DriveCar {
    TestModels models;
    std::unique_ptr<Car> owned{new Car()};
    Car& car = *owned;

    explicit DriveCar(int gearboxType = 1) {
        ConstructEngineModel(car.engine);
        InitObject3D(&car.wheelObject);
        car.bodyObject = *TestBodyModel("TB");
        FillTestCar(car);
        car.gearboxType = gearboxType;
        car.setup = car.setups[0].setup;
        ApplyCarSetup(car, 0);
        HandEngine(car.engine);
        for (float& t : car.shiftTimes) t = 0.2f;
        for (int i = 0; i < int(car.wheels.size()); ++i) {
            car.wheelStates[size_t(i)].position = car.wheels[size_t(i)].position;
            car.wheelStates[size_t(i)].contactFlags[0] = 1;
        }
        CarResetDriver(car);
        car.controls[CarWordSteer] = CarWordSteerCentre;
        car.controls[CarWordShifter] = CarWordNoShifterGear;
    }
    ~DriveCar() { FreeObject3D(&car.wheelObject); }

    void SetGear(int gear) {
        car.driver.gear = car.driver.requestedGear = uint8_t(gear);
        car.engine.totalRatio = CarGearRatio(car, gear) * car.finalDrive;
    }
    float Radius() const { return AxleTyreRadiusOf(0); }
    float AxleTyreRadiusOf(int axle) const { return TyreRadius(car.axles[axle].graphics); }
    // Every wheel rolls at the car's speed.
    void RollWheels(float speed) {
        car.speed = speed;
        for (int i = 0; i < int(car.wheels.size()); ++i)
            car.wheelStates[size_t(i)].angularSpeed =
                speed / AxleTyreRadiusOf(car.wheels[size_t(i)].axle);
    }
};

// One car step of a straight-line launch: the controls, then 20 sub-steps
// of clutch, a hand-made engine step, the drive torques, and the wheels
// rolling without slip on a car of the given mass.
inline void LaunchStep(DriveCar& d, float mass) {
    Car& car = d.car;
    const float dt = 0.01f, h = dt * 0.05f;
    car.engine.totalRatio = CarGearRatio(car, car.driver.gear) * car.finalDrive;
    CarControlToggles(car);
    CarControlPedals(car, dt);
    CarGearSelection(car);
    car.engine.totalRatio = CarGearRatio(car, car.driver.gear) * car.finalDrive;
    for (int k = 0; k < 20; ++k) {
        EngineModel& e = car.engine;
        EngineClutchCoupling(e);
        float drive =
            e.running && e.speed < e.revLimit ? EngineTorqueAt(e, e.speed) * e.appliedThrottle : 0;
        e.speed += (drive + EngineFrictionAt(e, e.speed) - e.clutchTorque) / e.inertia * h;
        if (e.speed < 1) e.speed = 0;
        e.crankAngle += e.speed * h;
        float r = d.Radius();
        CarDriveTorques(car, h);
        float force = 0, sum = 0;
        for (int i = 0; i < int(car.wheels.size()); ++i) {
            const CarWheelSetup& ws = car.wheels[size_t(i)];
            if (!ws.driven) continue;
            force += car.wheelStates[size_t(i)].torqueSum / r;
            sum += car.axles[ws.axle].torqueFactor * car.speed * h / r;
        }
        CarDriveFromWheels(car, sum, h, 0);
        car.speed = std::max(0.0f, car.speed + force / mass * h);
        d.RollWheels(car.speed);
    }
}

// One car step of straight-line braking on a hand-made tyre: the road force
// follows a slip curve that peaks at 10 % slip (friction 1.0) and falls to
// 0.7 when locked; the brakes turn the wheels down, the road turns them
// back. The car is in neutral. Returns the distance covered, m.
inline float BrakeStep(DriveCar& d, float mass) {
    Car& car = d.car;
    const float dt = 0.01f, h = dt * 0.05f, g = 9.81f;
    CarControlToggles(car);
    CarControlPedals(car, dt);
    int n = int(car.wheels.size());
    float load = mass * g / float(n), distance = 0;
    for (int k = 0; k < 20; ++k) {
        float force = 0;
        for (int i = 0; i < n; ++i) {
            CarWheel& w = car.wheelStates[size_t(i)];
            float r = d.AxleTyreRadiusOf(car.wheels[size_t(i)].axle);
            float slip = car.speed > 0.1f ? (car.speed - w.angularSpeed * r) / car.speed : 0;
            slip = std::clamp(slip, 0.0f, 1.0f);
            float mu = slip < 0.1f ? slip * 10 : 1 - 0.3f * (slip - 0.1f) / 0.9f;
            float f = mu * load;
            force += f;
            const float inertia = 1.2f;
            w.angularSpeed += (f * r - CarWheelBrakeTorque(car, i)) / inertia * h;
            w.angularSpeed = std::max(0.0f, w.angularSpeed);
        }
        car.speed = std::max(0.0f, car.speed - force / mass * h);
        distance += car.speed * h;
    }
    return distance;
}
