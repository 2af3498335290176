#include "drive_fixture.h"

#include <gtest/gtest.h>

namespace {

void Press(Car& car, int up, int down) {
    car.controls[3] = uint16_t(up);
    car.controls[4] = uint16_t(down);
    CarGearSelection(car);
}

TEST(GearSelectTest, ButtonsStepThroughTheGearsOncePerPress) {
    DriveCar d(3);
    Car& car = d.car;
    d.SetGear(GearFirst);
    car.engine.clutchTorque = 0;
    for (int i = 0; i < 10; ++i) Press(car, 1, 0); // held: one shift
    EXPECT_EQ(car.driver.gear, GearFirst + 1);
    Press(car, 0, 0);
    Press(car, 1, 0);
    EXPECT_EQ(car.driver.gear, GearFirst + 2);
    Press(car, 0, 0);
    Press(car, 0, 1);
    EXPECT_EQ(car.driver.gear, GearFirst + 1);
    EXPECT_EQ(car.driver.shiftTimer, 20);
    // Both buttons at once keep the gear, however long they are held.
    Press(car, 0, 0);
    for (int i = 0; i < 5; ++i) Press(car, 1, 1);
    EXPECT_EQ(car.driver.gear, GearFirst + 1);
    EXPECT_EQ(car.driver.requestedGear, GearFirst + 1);
}

TEST(GearSelectTest, ButtonRulesByGearboxType) {
    struct Case {
        int type;
        int gear;
        float speed;
        int up, down;
        int request;
    } cases[] = {
        {2, GearFirst, 1, 1, 0, GearNeutral},   // too slow for second
        {2, GearFirst, 2, 1, 0, GearFirst + 1}, // fast enough
        {2, GearReverse, 0, 1, 0, GearNeutral}, // up from reverse: neutral
        {2, GearNeutral, 0, 1, 0, GearNeutral}, // and stays there
        {2, GearReverse, 0, 0, 1, GearNeutral}, // down from reverse: neutral
        {2, GearNeutral, 0, 0, 1, GearFirst},   // down from neutral: first
        {2, GearFirst, 0, 0, 1, GearFirst},     // no lower than first
        {3, GearReverse, 0, 0, 1, GearReverse}, // other types stop at reverse
        {3, GearNeutral, 0, 0, 1, GearReverse}, // through neutral to reverse
        {3, 8, 0, 1, 0, 8},                     // never beyond the top gear
    };
    for (const Case& c : cases) {
        DriveCar d(c.type);
        Car& car = d.car;
        car.gearCount = 9;
        d.SetGear(c.gear);
        car.speed = c.speed;
        car.engine.appliedClutch = 1; // so that nothing blocks the request
        car.controls[3] = uint16_t(c.up);
        car.controls[4] = uint16_t(c.down);
        CarGearSelection(car);
        EXPECT_EQ(car.driver.requestedGear, c.request)
            << "type " << c.type << " gear " << c.gear << " up " << c.up;
    }
}

TEST(GearSelectTest, GateShifterPassesThroughNeutral) {
    DriveCar d(1);
    Car& car = d.car;
    d.SetGear(GearFirst + 2); // third
    d.RollWheels(20);
    car.engine.appliedClutch = 0;
    car.engine.speed = 100; // far from the wheels' speed in fourth
    car.controls[14] = GearFirst + 3;
    CarGearSelection(car);
    EXPECT_EQ(car.driver.gear, GearNeutral);
    for (int i = 0; i < 5; ++i) CarGearSelection(car);
    EXPECT_EQ(car.driver.gear, GearNeutral); // not synchronised: stays out
    // Within 2 % of the wheels' speed in fourth it goes in.
    car.engine.totalRatio = CarGearRatio(car, GearFirst + 3) * car.finalDrive;
    car.engine.speed = EngineSpeedFromWheels(car) * 1.015f;
    CarGearSelection(car);
    EXPECT_EQ(car.driver.gear, GearFirst + 3);
    // Or with the clutch down, whatever the speeds.
    car.controls[14] = GearFirst + 4;
    CarGearSelection(car);
    EXPECT_EQ(car.driver.gear, GearNeutral);
    car.engine.appliedClutch = 1;
    CarGearSelection(car);
    EXPECT_EQ(car.driver.gear, GearFirst + 4);
    // A selector word beyond the car's gears asks for the top gear only.
    car.controls[14] = 200;
    CarGearSelection(car);
    EXPECT_EQ(car.driver.requestedGear, car.gearCount - 1);
}

TEST(GearSelectTest, ButtonsOnAGateBoxNeedTheClutch) {
    DriveCar d(1);
    Car& car = d.car;
    d.SetGear(GearFirst);
    car.engine.appliedClutch = 0;
    Press(car, 1, 0);
    EXPECT_EQ(car.driver.gear, GearFirst);
    car.engine.appliedClutch = 1;
    Press(car, 1, 0);
    EXPECT_EQ(car.driver.gear, GearFirst + 1);
    // Releasing the button before the clutch is down withdraws the request.
    car.engine.appliedClutch = 0;
    Press(car, 0, 0);
    Press(car, 1, 0);
    Press(car, 0, 0);
    EXPECT_EQ(car.driver.requestedGear, GearFirst + 1);
    EXPECT_EQ(car.driver.gear, GearFirst + 1);
}

TEST(GearSelectTest, SequentialShiftsStartTheirTimersAndWaitForTheLoad) {
    DriveCar d(3);
    Car& car = d.car;
    car.helpWords[HelpUpshiftCut] = 1;
    car.helpWords[HelpDownshiftBlip] = 1;
    d.SetGear(GearFirst + 1);
    car.engine.clutchTorque = car.engine.maxTorque; // under load
    Press(car, 1, 0);
    EXPECT_EQ(car.driver.gear, GearFirst + 1);
    EXPECT_FLOAT_EQ(car.driver.throttleCutTimer, car.shiftTimes[1]);
    car.engine.clutchTorque = 0.2f * car.engine.maxTorque; // the cut unloaded it
    Press(car, 1, 0);
    EXPECT_EQ(car.driver.gear, GearFirst + 2);
    Press(car, 0, 0);
    Press(car, 0, 1);
    EXPECT_EQ(car.driver.gear, GearFirst + 1);
    EXPECT_FLOAT_EQ(car.driver.blipTimer, car.shiftTimes[2]);

    // Type 4 cuts the ignition instead.
    DriveCar e(4);
    e.SetGear(GearFirst);
    Press(e.car, 1, 0);
    EXPECT_FLOAT_EQ(e.car.driver.ignitionCutTimer, e.car.shiftTimes[1]);
    EXPECT_EQ(e.car.driver.throttleCutTimer, 0);
}

// A car on automatic gears in second gear at full throttle, its engine and
// its wheels at the limiter.
void OnTheLimiterInSecond(DriveCar& d) {
    Car& car = d.car;
    CarApplyPlayerControlFlags(car, 0x8 | 0x200);
    d.SetGear(GearFirst + 1);
    car.engine.appliedThrottle = 1;
    car.engine.appliedClutch = 0;
    car.engine.speed = car.engine.revLimit;
    d.RollWheels(car.engine.revLimit * d.Radius() / car.engine.totalRatio);
}

TEST(GearSelectTest, AutomaticGearsUseTheDecisionAfterTheShiftTimer) {
    DriveCar d(1);
    Car& car = d.car;
    OnTheLimiterInSecond(d);
    car.driver.shiftTimer = 2;
    CarGearSelection(car);
    EXPECT_EQ(car.driver.gear, GearFirst + 1); // the timer still runs
    CarGearSelection(car);
    EXPECT_EQ(car.driver.requestedGear, GearFirst + 2);
    EXPECT_EQ(car.driver.shiftTimer, 100);
    // The automatic clutch opened for the change; the gate box went to
    // neutral and engages the next gear with the clutch down.
    EXPECT_FLOAT_EQ(car.engine.appliedClutch, 1);
    CarGearSelection(car);
    EXPECT_EQ(car.driver.gear, GearFirst + 2);
}

// In a long fast corner the driven tyres slip all the way round: the slip
// keeps the automatic gearbox in its gear on the limiter for a second, not
// for ever; any step in which it does not hold the gear starts the count
// afresh.
TEST(GearSelectTest, WheelSlipHoldsTheGearForASecondOnly) {
    DriveCar d(1);
    Car& car = d.car;
    OnTheLimiterInSecond(d);
    for (CarWheel& w : car.wheelStates) w.combinedSlip = 2 * w.longitudinalSlipScale;
    car.driver.shiftTimer = 0;
    for (int step = 1; step < AutoGearSlipSteps; ++step) {
        CarGearSelection(car);
        ASSERT_EQ(car.driver.requestedGear, GearFirst + 1) << step;
    }
    EXPECT_EQ(car.driver.slipHold, AutoGearSlipSteps - 1);
    car.engine.appliedClutch = 0.5f; // the clutch, not the slip, holds this step
    CarGearSelection(car);
    EXPECT_EQ(car.driver.slipHold, 0);
    car.engine.appliedClutch = 0;
    for (int step = 1; step < AutoGearSlipSteps; ++step) CarGearSelection(car);
    EXPECT_EQ(car.driver.requestedGear, GearFirst + 1);
    CarGearSelection(car);
    EXPECT_EQ(car.driver.requestedGear, GearFirst + 2);
}

} // namespace
