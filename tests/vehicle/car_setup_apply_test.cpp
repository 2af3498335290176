/*
 * Applies setups to a test car and checks the resulting gear ratios, brake torques, drive shares,
 * clamped ranges, aero points, masses, engine power and wheel values. AppliedCar builds the car,
 * lets a test alter it and then runs ApplyCarSetup, so a change takes part in that first
 * application only if it is made in the callback. Tests that alter the car later call
 * ApplyCarSetup or a narrower step such as ApplyBrakeBalance themselves. Axle 0 is the rear axle
 * and axle 1 the front.
 */
#include "car_fixture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// The order matters: the built-in setup is copied before change runs, so a test's edits overwrite
// it, and ApplyCarSetup comes last to see them. The callback is a plain function pointer, so only
// lambdas without captures fit. Null applies the built-in setup unaltered.
Car AppliedCar(void (*change)(Car&) = nullptr) {
    Car car;
    ConstructEngineModel(car.engine);
    InitObject3D(&car.wheelObject);
    car.bodyObject = *TestBodyModel("TB");
    FillTestCar(car);
    car.setup = car.setups[0].setup;
    if (change) change(car);
    ApplyCarSetup(car, 0);
    return car;
}

TEST(CarSetupApplyTest, GearRatiosNeverIncrease) {
    Car car = AppliedCar([](Car& c) {
        c.setup.gears[0] = 40000;
        c.setup.gears[1] = 50000;
        c.setup.gears[2] = 30000;
    });
    EXPECT_EQ(car.setup.gears[1], 40000);
    EXPECT_EQ(car.setup.gears[2], 30000);
    for (int i = 2; i <= 7; ++i) EXPECT_LE(car.gearRatio[i], car.gearRatio[i - 1]);
    // gearRatio counts forward gears from 1, setup.gears from 0. 40000 * 7 / 65535 + 0.5 is about
    // 4.77.
    EXPECT_NEAR(car.gearRatio[1], 40000 * 7.0 / 65535 + 0.5, 1e-5);
}

TEST(CarSetupApplyTest, BrakeBalanceSharesTwiceTheTorque) {
    Car car = AppliedCar();
    // The balance is the front's share in percent of twice the torque: 2000 * 0.60 = 1200 in front
    // and 2000 * 0.40 = 800 behind. ApplyBrakeBalance must run after these edits to carry them to
    // the wheels.
    car.setup.brakeBalance = 60;
    car.setup.brakeTorque = 1000;
    ApplyBrakeBalance(car);
    EXPECT_FLOAT_EQ(car.brakeFront, 1200);
    EXPECT_FLOAT_EQ(car.brakeRear, 800);
    for (const CarWheelSetup& w : car.wheels) EXPECT_FLOAT_EQ(w.brakeTorque, w.axle ? 1200 : 800);
}

TEST(CarSetupApplyTest, ClassRules) {
    // A kart: forced rear axle bytes, rear drive, one forward gear, no front brakes.
    Car kart = AppliedCar([](Car& c) {
        c.classId = ClassHireKart;
        c.setup.axles[0].toe = 3;
        c.setup.axles[0].camberLeft = 10;
        c.setup.axles[0].diffType = 0;
        c.forwardGears = 5;
    });
    // The record is read as raw bytes, so these offsets also pin the layout of CarSetup. Camber is
    // stored in tenths of a degree counted from 45, so 45 means no camber.
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&kart.setup);
    EXPECT_EQ(bytes[64], 9);
    EXPECT_EQ(bytes[68], 45);
    EXPECT_EQ(bytes[69], 45);
    EXPECT_EQ(bytes[72], 1);
    EXPECT_EQ(kart.kart, 1);
    EXPECT_EQ(kart.gearCount, 3);
    EXPECT_EQ(kart.setup.brakeBalance, 0);
    EXPECT_EQ(kart.driveByte, 1);
    EXPECT_FLOAT_EQ(kart.driveFactor, 0.9f);

    struct GearCase {
        int forward, count;
    };
    // The count is two more than the forward gears, 5 + 2 = 7, but it stops at 9, so eight gears
    // do not give 10.
    for (GearCase g : {GearCase{5, 7}, GearCase{8, 9}}) {
        Car p1 = AppliedCar([](Car& c) { c.classId = ClassP1; });
        // The lambda above cannot capture g, so the gear number is set afterwards and the setup
        // applied a second time.
        p1.forwardGears = g.forward;
        ApplyCarSetup(p1, 0);
        EXPECT_EQ(p1.gearCount, g.count) << g.forward;
    }
}

TEST(CarSetupApplyTest, AllWheelDriveNeedsBothAxles) {
    Car full = AppliedCar([](Car& c) {
        // Drive byte 3 drives both axles. A front split of 40 gives 2 * 0.4 = 0.8 in front and 2 *
        // 0.6 = 1.2 at the rear.
        c.driveByte = 3;
        c.setup.frontSplit = 40;
    });
    EXPECT_EQ(full.driveByte, 3);
    EXPECT_FLOAT_EQ(full.axles[0].torqueFactor, 1.2f);
    EXPECT_FLOAT_EQ(full.axles[1].torqueFactor, 0.8f);
    EXPECT_FLOAT_EQ(full.driveFactor, 0.8f);
    Car oneFront = AppliedCar([](Car& c) {
        c.driveByte = 3;
        // The last wheel is a front one. With a single front wheel left, the car falls back to
        // rear drive and both factors to 1.
        c.wheels.pop_back();
    });
    EXPECT_EQ(oneFront.driveByte, 1);
    EXPECT_FLOAT_EQ(oneFront.axles[0].torqueFactor, 1);
    EXPECT_FLOAT_EQ(oneFront.axles[1].torqueFactor, 1);
}

TEST(CarSetupApplyTest, AnOwnSetupIsClampedIntoTheCarsRanges) {
    Car car = AppliedCar([](Car& c) {
        c.classId = ClassTouring;
        // An index of -1 marks a setup that is not built in, which turns the clamping on. The last
        // car of this test leaves the index alone and keeps its tyre type 1.
        c.setupIndex = -1;
        c.setup.axles[0].tyreType = 1;
        c.setup.axles[1].pressureLeft = 900;
        c.setup.axles[1].rideHeight = 0.3f;
        c.setup.axles[0].extra = 4;
        c.setup.steerLock = 45;
        c.setup.rearWing = 25;
        c.setup.brakeTorque = 1e6f;
        c.setup.axles[0].spring = 1;
    });
    EXPECT_EQ(car.setup.axles[0].tyreType, 4) << "touring cars run road tyres";
    EXPECT_EQ(car.setup.axles[1].pressureLeft, 330) << "1.5 x 220";
    EXPECT_FLOAT_EQ(car.setup.axles[1].rideHeight, 0.05f);
    EXPECT_EQ(car.setup.axles[0].extra, 0);
    EXPECT_EQ(car.setup.steerLock, 40) << "the largest of the built-in setups";
    EXPECT_EQ(car.setup.rearWing, 20);
    float low, high;
    CarBrakeTorqueRange(car, low, high);
    EXPECT_FLOAT_EQ(car.setup.brakeTorque, high);
    EXPECT_FLOAT_EQ(low, high * 0.24f);
    CarSuspensionLimits lim = CarSuspensionRanges(car);
    EXPECT_FLOAT_EQ(car.setup.axles[0].spring, lim.springLow);
    EXPECT_EQ(std::fmod(lim.springHigh, 10000.0f), 0);
    EXPECT_GT(lim.springHigh, 11 * CarFullLoad(car));
    // Values beyond any vehicle are held before anything reads them: the
    // mass model stays sound and the wheels stand where they can.
    Car wild = AppliedCar([](Car& c) {
        c.setupIndex = -1;
        c.setup.axles[0].spring = 1e30f;
        c.setup.axles[1].rideHeight = 1e30f;
    });
    EXPECT_LE(wild.setup.axles[0].spring, CarSuspensionRanges(wild).springHigh);
    EXPECT_LE(std::fabs(wild.setup.axles[1].rideHeight), SetupMaxRideHeight);
    Car plain = AppliedCar();
    EXPECT_NEAR(wild.massModel.mass, plain.massModel.mass, 1);
    // Elements 0, 4 and 8 are the diagonal of the 3x3 inertia matrix. A ride height of 1e30
    // reaching the mass model would blow them up.
    for (int i : {0, 4, 8})
        EXPECT_LT(wild.massModel.inertia[i], 2 * plain.massModel.inertia[i]) << i;
    // A built-in setup is taken as it is.
    Car builtIn = AppliedCar([](Car& c) {
        c.classId = ClassTouring;
        c.setup.axles[0].tyreType = 1;
    });
    EXPECT_EQ(builtIn.setup.axles[0].tyreType, 1);
}

TEST(CarSetupApplyTest, AeroPointsComeFromTheNamedParts) {
    Car car = AppliedCar([](Car& c) { c.setup.rearWing = 15; });
    const AeroPoint& wing = car.aero[0];
    EXPECT_EQ(wing.flags & 1, 1);
    EXPECT_FLOAT_EQ(wing.position.x, 0);
    EXPECT_NEAR(wing.position.y, -1.9f, 1e-4);
    EXPECT_NEAR(wing.position.z, 1.1f, 1e-4);
    // At 15 degrees sin(2a) is 0.5, so the lift is -(0.5 * 1.03923 + 0.1), about -0.62, where
    // negative presses down. The drag is (0.134 * 1.8 + 0.1) * 0.3, about 0.10.
    float a = 15 * 3.14159265f / 180;
    EXPECT_NEAR(wing.lift, (std::sin(2 * a) * 1.03923f + 0.1f) * -1.0f, 1e-5);
    EXPECT_NEAR(wing.drag, ((1 - std::cos(2 * a)) * 1.8f + 0.1f) * 0.3f, 1e-5);
    EXPECT_EQ(car.aero[1].flags & 1, 0) << "no front wing part";
    const AeroPoint& body = car.aero[3];
    EXPECT_EQ(body.flags & 1, 1);
    EXPECT_FLOAT_EQ(body.position.y, car.massModel.centre.y);
    EXPECT_FLOAT_EQ(car.aeroDrag, wing.drag + body.drag);
    float rear, front;
    CarAxleDownforce(car, rear, front);
    // The axles stand at y = -1.2 and 1.2, and f is the front axle's share of a force. The wing
    // sits behind the rear axle, so f is -0.29: the rear carries 1.29 times the wing's downforce
    // and the front is lifted.
    float f = (-1.9f + 1.2f) / 2.4f;
    float fb = (body.position.y + 1.2f) / 2.4f;
    EXPECT_NEAR(front, -(f * wing.lift + fb * body.lift), 1e-4);
    EXPECT_NEAR(rear, -((1 - f) * wing.lift + (1 - fb) * body.lift), 1e-4);
}

TEST(CarSetupApplyTest, HandicapsMoveTheEffectiveMass) {
    Car car = AppliedCar([](Car& c) {
        c.setup.addedMass = 200;
        c.setup.massPosition = 100;
    });
    // The limit is a fifth of the empty mass in steps of 10: 612 would give lround(12.24) * 10 =
    // 120. The assertion makes sure that 200 really exceeds it.
    int limit = int(std::lround(car.massModel.emptyMass * 0.02f)) * 10;
    ASSERT_LT(limit, 200);
    EXPECT_EQ(car.setup.addedMass, limit);
    float t = float(limit);
    EXPECT_FLOAT_EQ(car.effective.mass, car.massModel.mass + t);
    EXPECT_NEAR(car.effective.centre.y,
                (car.massModel.mass * car.massModel.centre.y + t * 1.2f) / (car.massModel.mass + t),
                1e-5);
    Car none = AppliedCar();
    EXPECT_FLOAT_EQ(none.effective.mass, none.massModel.mass);
    EXPECT_FLOAT_EQ(none.effective.inertia[0], none.massModel.inertia[0]);
}

TEST(CarSetupApplyTest, TheEngineComesFromItsClassAndTheIntakeRestrictionCutsItsPower) {
    Car open = AppliedCar();
    EXPECT_GT(open.engine.maxPower, 0);
    EXPECT_GT(open.engine.maxTorque, 0);
    EXPECT_GT(open.engine.inertia, 0);
    // A 20 % restriction: the engine's power (and its maximum power value)
    // falls by a fifth, its file values stay.
    Car restricted = AppliedCar([](Car& c) { c.setup.intakeRestriction = 20; });
    EXPECT_FLOAT_EQ(restricted.engine.torqueFactor, open.engine.torqueFactor);
    EXPECT_NEAR(restricted.engine.peakTorque, 0.8f * open.engine.peakTorque, 1e-3f);
    EXPECT_NEAR(restricted.engine.maxPower, 0.8f * open.engine.maxPower,
                0.002f * open.engine.maxPower);
    // Lifting the restriction gives the whole engine back.
    restricted.setup.intakeRestriction = 0;
    // The handicaps have to start from the unrestricted engine. If they scaled the values already
    // cut, a restriction of 0 would leave the power at 80 %.
    ApplyCarHandicaps(restricted);
    EXPECT_FLOAT_EQ(restricted.engine.maxPower, open.engine.maxPower);
}

TEST(CarSetupApplyTest, WheelsTakeTheirAxleValues) {
    Car car = AppliedCar();
    ASSERT_EQ(car.wheels.size(), 4u);
    EXPECT_EQ(car.axles[0].wheel[0], 0);
    EXPECT_EQ(car.axles[1].wheel[1], 3);
    EXPECT_EQ(car.wheels[3].index, 3);
    EXPECT_EQ(car.drivenWheels, 2) << "front drive";
    EXPECT_FLOAT_EQ(car.wheels[0].pressure, 220000);
    // r is 0.19 + 0.117 = 0.307, the three products add up to about 0.191, and 24 * pi times that
    // is about 14.41.
    float r = 0.19f + 0.6f * 0.195f;
    EXPECT_NEAR(car.wheels[0].tyreMass,
                12 * 2 * 3.14159265f * (r * r + r * 0.195f + 0.19f * 0.195f), 1e-3);
    EXPECT_FLOAT_EQ(car.wheelbase, 2.4f);
    EXPECT_NEAR(car.tyreRatio, 1, 1e-6);
}

} // namespace

namespace {

// The simulated wheels follow the definition's wheels and the setup; applying
// a setup again keeps their running state.
TEST(CarSetupApplyTest, SimulatedWheelsFollowTheSetupAndKeepTheirState) {
    Car car = AppliedCar();
    ASSERT_EQ(car.wheelStates.size(), car.wheels.size());
    for (size_t i = 0; i < car.wheels.size(); ++i) {
        const CarWheelSetup& w = car.wheels[i];
        const CarWheel& s = car.wheelStates[i];
        EXPECT_EQ(s.axleIndex, w.axle);
        EXPECT_FLOAT_EQ(s.sideSign, float(w.side));
        EXPECT_FLOAT_EQ(s.springRate, w.spring);
        EXPECT_FLOAT_EQ(s.travelLimit, w.travelRoom);
        EXPECT_FLOAT_EQ(s.coldPressure, w.pressure);
        // The axle points to the car's left on both sides and the tyre is new.
        EXPECT_LT(s.planeDirection.x, -0.99f);
        EXPECT_EQ(s.treadBytes[0], 7);
        EXPECT_GT(s.gasHeat, 0);
    }
    EXPECT_FLOAT_EQ(car.axles[0].tyre.radius, TyreRadius(car.axles[0].graphics));
    car.wheelStates[0].angularSpeed = 12;
    car.wheelStates[0].tread[0].ribs[0].coreHeat = 1;
    car.setup.axles[0].spring = 40000;
    ApplyCarSetup(car, 1);
    // The spring is compared with the setup after the call, not with 40000, so the check holds
    // even if the application clamps it.
    EXPECT_FLOAT_EQ(car.wheelStates[0].springRate, car.setup.axles[0].spring);
    EXPECT_FLOAT_EQ(car.wheelStates[0].angularSpeed, 12);
    EXPECT_FLOAT_EQ(car.wheelStates[0].tread[0].ribs[0].coreHeat, 1);
}

} // namespace
