// The driver's side of one 10 ms car step: the controls and aids once, then
// 20 sub-steps of steering, traction control, clutch and drivetrain (the
// tyre model is not part of this figure).
#include "../tests/vehicle/drive_fixture.h"

#include <benchmark/benchmark.h>

namespace {

void BM_DriverAndDrivetrainStep(benchmark::State& state) {
    DriveCar d;
    Car& car = d.car;
    CarApplyPlayerControlFlags(car, 0x8 | 0x200);
    car.tractionControl = AidTractionControl;
    car.driver.absFitted = 1;
    car.controls[CarWordThrottle] = 50000;
    car.controls[CarWordBrake] = 3000;
    car.controls[CarWordSteer] = 30000;
    d.SetGear(GearFirst + 1);
    d.RollWheels(15);
    const float dt = 0.01f, h = dt * 0.05f;
    for (auto _ : state) {
        CarControlToggles(car);
        CarControlPedals(car, dt);
        CarGearSelection(car);
        car.driver.steerTargetPrevious = car.driver.steerTarget;
        car.driver.steerTarget = CarSteerAngle(car, car.controls[CarWordSteer]);
        CarTractionDecision(car);
        float step = (car.driver.steerTarget - car.driver.steerTargetPrevious) * 0.05f;
        car.driver.steerInterpolated = car.driver.steerTargetPrevious;
        for (int k = 0; k < 20; ++k) {
            car.driver.steerInterpolated += step;
            CarSteerSubStep(car, h);
            CarTractionSubStep(car);
            EngineClutchCoupling(car.engine);
            CarWheelForces(car, h, 0, -9.81f);
        }
        benchmark::DoNotOptimize(car.engine.driveAngle);
    }
}
BENCHMARK(BM_DriverAndDrivetrainStep);

} // namespace
