#include "vehicle/car.h"

#include "render/model/plate_slots.h"
#include "vehicle/car_class.h"

#include <algorithm>
#include <cstring>

uint8_t HostMinimumHandicaps[20][2];

Car* ConstructCar() {
    Car* car = new Car();
    ConstructEngineModel(car->engine);
    InitObject3D(&car->wheelObject);
    InitObject3D(&car->bodyObject);
    car->controls[0] = 0x8000;
    car->controls[14] = 255;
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
    car.tcOff = car.tractionControl && !(car.setup.flags & SetupTractionControl) ? 1 : 0;
    EngineRepair(car.engine);
    CarResetDriver(car);
    for (CarWheelSetup& w : car.wheels) {
        w.state = 0;
        w.newTyres = 1;
    }
}

void CarSetFuelPercent(Car& car, int percent) {
    percent &= 0xFF;
    car.fuel = car.tankCapacity * std::min(percent * 0.01f, 1.0f);
}

bool CarHasAccessoryControls(const Car& car) {
    return car.classId != ClassFormula && car.classId != ClassP1 && car.classId != ClassFsae;
}

void CarClearPendingPitFlags(Car& car) {
    car.pendingPit[0] = car.pendingPit[1] = 255;
}

void CarClearWrongWay(Car& car) {
    car.wrongWay[0] = car.wrongWay[1] = 0;
}

void CarClearStatus(Car& car) {
    car.status = 0;
    std::memset(car.statusText, 0, sizeof car.statusText);
}
