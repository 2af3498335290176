/*
 * Creates, resets, repairs and destroys cars. Construction sets up the engine, the 3D objects and
 * the neutral controls, then runs the same CarResetState that can return a car to its starting
 * state later. That reset includes a full CarRepairBody, which copies the chosen set-up back into
 * the wheels.
 */
#include "vehicle/car.h"

#include "render/model/plate_slots.h"
#include "vehicle/car_class.h"

#include <algorithm>
#include <cstring>

uint8_t HostMinimumHandicaps[20][2];

// The caller owns the result and gives it back through DestroyCar.
Car* ConstructCar() {
    Car* car = new Car();
    ConstructEngineModel(car->engine);
    InitObject3D(&car->wheelObject);
    InitObject3D(&car->bodyObject);
    car->controls[CarWordSteer] = CarWordSteerCentre;
    car->controls[CarWordShifter] = CarWordNoShifterGear;
    CarResetState(*car);
    CarClearStatus(*car);
    return car;
}

void DestroyCar(Car* car) {
    if (!car) return;
    if (car->graphics && CarHooks.freeGraphics) CarHooks.freeGraphics(car->graphics);
    car->graphics = nullptr;
    FreeObject3D(&car->bodyObject);
    FreeObject3D(&car->wheelObject);
    ReleasePlate(car->plateSlot);
    FreeEngineSamples(car->engine);
    delete car;
}

void CarResetState(Car& car) {
    car.progress = CarRaceProgress{};
    CarClearWrongWay(car);
    CarClearPendingPitFlags(car);
    // Set only when the car has traction control and the set-up has it switched off.
    car.tcOff = car.tractionControl && !(car.setup.flags & SetupTractionControl) ? 1 : 0;
    car.ghostState = car.driverless ? -1 : 0;
    car.drivingState = car.driverless ? 0 : 2;
    CarResetDriver(car);
    CarRepairBody(car, 0, true);
    CarClearTrails(car);
}

void CarRepairBody(Car& car, int wearPercent, bool repairEngine) {
    CarClearDamage(car);
    if (repairEngine) EngineRepair(car.engine);
    // The two wheel lists are walked in step, so the shorter one sets the limit; with no wheels
    // the loop does nothing.
    size_t n = std::min(car.wheels.size(), car.wheelStates.size());
    for (size_t i = 0; i < n; ++i) {
        CarWheel& w = car.wheelStates[i];
        CarWheelSetup& setup = car.wheels[i];
        // Wear is judged before the suspension repair touches the wheel. Only worn tyres get fresh
        // temperatures; the others keep their heat.
        bool worn = TyreWornOut(w, wearPercent);
        RepairSuspension(w);
        if (worn) InitTyreTemperatures(w, car.axles[w.axleIndex].tyre, car.driverless != 0);
        const CarAxleSetup& block = car.setup.axles[setup.axle];
        setup.state = 0;
        setup.toe = SetupToeAngle(block.toe);
        // The rates live both in the wheel's running state and in its set-up, and the two must
        // stay equal.
        w.springRate = setup.spring = block.spring;
        w.bumpRate = setup.bump = block.bump;
        w.reboundRate = setup.rebound = block.rebound;
        SuspensionGeometry(w, car.axles[w.axleIndex].tyre);
    }
}

void CarSetFuelPercent(Car& car, int percent) {
    // Only the low byte counts: 256 empties the tank, while -1 becomes 255 and fills it.
    percent &= 0xFF;
    car.fuel = car.tankCapacity * std::min(percent * 0.01f, 1.0f);
}

bool CarHasAccessoryControls(const Car& car) {
    return car.classId != ClassFormula && car.classId != ClassP1 && car.classId != ClassFsae;
}

void CarClearPendingPitFlags(Car& car) {
    // 255, not 0, is the cleared value here.
    car.pendingPit[0] = car.pendingPit[1] = 255;
}

void CarClearWrongWay(Car& car) {
    car.wrongWay[0] = car.wrongWay[1] = 0;
}

void CarClearStatus(Car& car) {
    car.status = 0;
    std::memset(car.statusText, 0, sizeof car.statusText);
}
