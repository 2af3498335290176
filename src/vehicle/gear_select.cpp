// Gear selection from the shift controls: the selector word, the shift
// buttons and the automatic decision become a requested gear, which the
// gearbox then takes when its type allows.
#include "vehicle/car_physics_view.h"
#include "vehicle/drivetrain.h"

#include <algorithm>
#include <cmath>

namespace {

// Gears are numbered from 0, so the highest is one below the count: a count of 7 gives 6. The
// clamp leaves first gear selectable even when the count is 0.
int TopGear(const Car& car) {
    return std::clamp(car.gearCount - 1, int(GearFirst), 8);
}

// Gearbox type 2 has neutral between first and second: down from neutral gives first, and first
// stays first. The other types step down one at a time and stop at reverse.
uint8_t OneDown(const Car& car, uint8_t gear) {
    if (car.gearboxType == 2) {
        if (gear == GearReverse) return GearNeutral;
        if (gear <= GearFirst) return GearFirst;
    }
    return gear > GearReverse ? uint8_t(gear - 1) : GearReverse;
}

// For type 2, up from first gives second at a speed of 2 or more and neutral below that; up from
// neutral stays there.
uint8_t OneUp(const Car& car, uint8_t gear) {
    if (car.gearboxType == 2) {
        if (gear <= GearNeutral) return GearNeutral;
        if (gear == GearFirst) return CarSpeed(car) >= 2 ? uint8_t(GearFirst + 1) : GearNeutral;
    }
    return uint8_t(std::min(gear + 1, TopGear(car)));
}

// Each press acts once, when its latch is still clear. Releasing a latched button sets the request
// back to the current gear, which drops a shift not yet taken. Pressing both together requests no
// change and latches both.
void ShiftButtons(Car& car) {
    CarDriverState& d = car.driver;
    bool up = car.controls[CarWordShiftUp] != 0, down = car.controls[CarWordShiftDown] != 0;
    if (!down) {
        if (d.shiftDownLatch) d.requestedGear = d.gear;
        d.shiftDownLatch = 0;
    } else if (up && !d.shiftUpLatch && !d.shiftDownLatch) {
        d.requestedGear = d.gear;
        d.shiftUpLatch = d.shiftDownLatch = 1;
    } else if (!d.shiftDownLatch) {
        d.requestedGear = OneDown(car, d.gear);
        d.shiftTimer = 20;
        d.shiftDownLatch = 1;
    }
    if (!up) {
        if (d.shiftUpLatch) d.requestedGear = d.gear;
        d.shiftUpLatch = 0;
    } else if (!d.shiftUpLatch) {
        d.requestedGear = OneUp(car, d.gear);
        d.shiftTimer = 100;
        d.shiftUpLatch = 1;
    }
}

// The engine speed the driven wheels would give in the requested gear.
float SynchroSpeed(const Car& car, int gear) {
    float sum = 0;
    for (int i = 0; i < CarWheelCount(car); ++i) {
        const CarWheelSetup& ws = car.wheels[size_t(i)];
        if (ws.driven) sum += car.axles[ws.axle].torqueFactor * SimWheel(car, i).angularSpeed;
    }
    int n = std::max(car.drivenWheels, 1);
    return sum / float(n) * CarGearRatio(car, gear) * car.finalDrive;
}

// A pressed clutch or a nearly stopped engine takes the gear at once, which also keeps the
// division below away from zero speed. Otherwise the speeds must agree within 2%: at 300 rad/s,
// less than 6 rad/s apart.
void EngageFromNeutral(Car& car) {
    CarDriverState& d = car.driver;
    const EngineModel& e = car.engine;
    if (e.appliedClutch > 0.9f || e.speed < 1) {
        d.gear = d.requestedGear;
        return;
    }
    float w = SynchroSpeed(car, d.requestedGear);
    if (std::fabs(e.speed - w) / e.speed < 0.02f) d.gear = d.requestedGear;
}

bool Help(const Car& car, int word) {
    return car.helpWords[word] != 0;
}

} // namespace

void CarGearSelection(Car& car) {
    CarDriverState& d = car.driver;
    uint16_t selector = car.controls[CarWordShifter];
    // A selector position overrides the buttons, and one above the top gear is lowered to it.
    if (selector != CarWordNoShifterGear)
        d.requestedGear = uint8_t(std::min<int>(selector, TopGear(car)));
    else
        ShiftButtons(car);
    if (Help(car, HelpAutoShift)) {
        // A timer of 20 set by CarAutoShift lets the next automatic decision run on the 20th call
        // after it.
        if (d.shiftTimer) --d.shiftTimer;
        if (!d.shiftTimer) {
            d.upshiftWait = 0;
            CarAutoShift(car);
        }
    }
    if (d.requestedGear != d.gear) CarApplyGearChange(car);
}

void CarAutoShift(Car& car) {
    CarDriverState& d = car.driver;
    float w = std::max(EngineSpeedFromWheels(car), car.engine.speed);
    // Counts consecutive calls held by slip and stops at 255, where the byte would otherwise wrap
    // to 0.
    d.slipHold = AutoGearHeldBySlip(car, w) ? uint8_t(std::min(255, d.slipHold + 1)) : 0;
    switch (AutoGearDecision(car, w)) {
    case 1:
        d.requestedGear = uint8_t(d.gear - 1);
        d.shiftTimer = 20;
        break;
    case 2:
        d.requestedGear = uint8_t(d.gear + 1);
        d.shiftTimer = 100;
        break;
    default:
        break;
    }
}

// A request that cannot be met yet stays pending, and CarGearSelection calls again while it
// differs from the gear.
void CarApplyGearChange(Car& car) {
    CarDriverState& d = car.driver;
    EngineModel& e = car.engine;
    int type = car.gearboxType;
    // Setting the clutch here satisfies the 0.9 tests below within this same call.
    if (Help(car, HelpAutoClutch) && (type == 1 || type == 5 || d.gear == GearNeutral)) {
        d.clutchTimer = car.shiftTimes[0];
        e.appliedClutch = 1;
    }
    if (d.gear == GearNeutral) {
        EngageFromNeutral(car);
        return;
    }
    bool upshift = d.requestedGear > d.gear;
    bool downshift = d.requestedGear < d.gear && d.requestedGear >= GearFirst;
    if (type == 1) {
        if (d.shiftUpLatch || d.shiftDownLatch) {
            if (e.appliedClutch > 0.9f) d.gear = d.requestedGear;
            return;
        }
        if (upshift && Help(car, HelpUpshiftCut)) d.upshiftWait = 1;
        if (downshift && Help(car, HelpDownshiftBlip)) d.blipTimer = car.shiftTimes[2];
        // Type 1 shifts in two stages: neutral now, then EngageFromNeutral on a later call, with
        // the request kept.
        d.gear = GearNeutral;
        return;
    }
    if (upshift) {
        if (type == 4)
            d.ignitionCutTimer = car.shiftTimes[1];
        else if (Help(car, HelpUpshiftCut))
            d.throttleCutTimer = car.shiftTimes[1];
    }
    if (downshift && Help(car, HelpDownshiftBlip)) d.blipTimer = car.shiftTimes[2];
    // The gear changes only under light clutch load: with a maximum torque of 400 N·m, below 120.
    if (std::fabs(e.clutchTorque) < 0.3f * e.maxTorque) d.gear = d.requestedGear;
}
