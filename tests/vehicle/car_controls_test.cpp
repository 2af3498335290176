#include "drive_fixture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr float Dt = 0.01f;

void Step(Car& car) {
    CarControlToggles(car);
    CarControlPedals(car, Dt);
}

TEST(CarControlsTest, PedalsMoveAFifthPerStep) {
    DriveCar d;
    Car& car = d.car;
    d.SetGear(GearNeutral);
    car.engine.appliedThrottle = 0;
    car.controls[CarWordThrottle] = car.controls[CarWordBrake] = car.controls[CarWordClutch] =
        65535;
    for (int i = 1; i <= 5; ++i) {
        Step(car);
        EXPECT_NEAR(car.engine.appliedThrottle, 0.2f * i, 1e-5f) << i;
        EXPECT_NEAR(car.driver.brake, 0.2f * i, 1e-5f) << i;
        EXPECT_NEAR(car.engine.appliedClutch, 0.2f * i, 1e-5f) << i;
    }
    Step(car);
    EXPECT_FLOAT_EQ(car.engine.appliedThrottle, 1);
    EXPECT_FLOAT_EQ(car.driver.brake, 1);
}

TEST(CarControlsTest, PitLimiterHoldsBetweenSevenEighthsAndTheLimit) {
    DriveCar d;
    Car& car = d.car;
    car.driver.pitLimiter = 80;
    d.SetGear(3);
    car.controls[CarWordThrottle] = 65535;
    struct Case {
        float speed, throttle;
    } cases[] = {{10, 1}, {19.44f, 1}, {20.83f, 0.5f}, {22.22f, 0}, {30, 0}};
    for (const Case& c : cases) {
        car.speed = c.speed;
        car.engine.appliedThrottle = c.throttle;
        Step(car);
        EXPECT_NEAR(car.engine.appliedThrottle, c.throttle, 0.01f) << c.speed;
    }
    car.driver.pitLimiter = 0;
    car.speed = 30;
    car.engine.appliedThrottle = 1;
    Step(car);
    EXPECT_FLOAT_EQ(car.engine.appliedThrottle, 1);
}

TEST(CarControlsTest, BrakeHelpLimitsTheBrakeForAFifthOfASecond) {
    DriveCar d;
    Car& car = d.car;
    car.helpWords[HelpBrakeHelp] = 0x40;
    car.controls[CarWordBrake] = 65535;
    car.driver.brake = 1;
    car.speed = 20;
    for (int i = 0; i < 4; ++i) car.wheelStates[size_t(i)].combinedSlip = 3; // every tyre sliding
    Step(car);
    EXPECT_NEAR(car.driver.brake, 1.0f, 1e-4f); // the window opens at 1.0
    for (int i = 0; i < 19; ++i) Step(car);
    EXPECT_NEAR(car.driver.brakeHelpTimer, 0, 1e-5f);
    // The window's end is at 0.333; the pedal slews towards it.
    EXPECT_LT(car.driver.brake, 0.45f);
    // Slow cars start no new window: the pedal comes back up.
    car.speed = 4;
    for (int i = 0; i < 4; ++i) Step(car);
    EXPECT_EQ(car.driver.brakeHelpTimer, 0);
    EXPECT_GT(car.driver.brake, 0.9f);
}

TEST(CarControlsTest, AbsReleasesLockingWheels) {
    DriveCar d;
    Car& car = d.car;
    car.driver.absFitted = 1;
    car.driver.brake = 1;
    float r = d.Radius();
    auto rims = [&](float a, float b, float c, float e) {
        float v[4] = {a, b, c, e};
        for (int i = 0; i < 4; ++i) car.wheelStates[size_t(i)].angularSpeed = v[i] / r;
        CarAbsUpdate(car, Dt);
    };
    rims(4, 4, 4, 3.1f); // reference below 5 m/s: nothing released
    for (uint8_t b : car.driver.absRelease) EXPECT_EQ(b, 0);
    // A wheel below 80 % of the fastest one's rim speed has 20 more percent of
    // its brake released each step it stays there, up to all of it...
    for (int expect : {20, 40, 60, 80, 100, 100}) {
        rims(20, 20, 20, 15.8f); // 79 % of the fastest
        EXPECT_EQ(car.driver.absRelease[3], expect);
        EXPECT_EQ(car.driver.absRelease[0], 0);
    }
    // ...and once it turns again the brake comes back by 5 percent a step.
    rims(20, 20, 20, 20);
    EXPECT_EQ(car.driver.absRelease[3], 95);
    for (int i = 0; i < 18; ++i) rims(20, 20, 20, 20);
    EXPECT_EQ(car.driver.absRelease[3], 5);
    rims(20, 20, 20, 20);
    rims(20, 20, 20, 20);
    EXPECT_EQ(car.driver.absRelease[3], 0);
    // All four wheels lock in the same step: the reference falls at 2 g only,
    // so every wheel is released.
    rims(0, 0, 0, 0);
    for (uint8_t b : car.driver.absRelease) EXPECT_EQ(b, 20);
    // Releasing the pedal clears everything.
    car.driver.brake = 0;
    CarAbsUpdate(car, Dt);
    EXPECT_EQ(car.driver.absReference, 0);
    for (uint8_t b : car.driver.absRelease) EXPECT_EQ(b, 0);
}

TEST(CarControlsTest, TractionControlRampsInAboveItsMinimumSpeed) {
    DriveCar d;
    Car& car = d.car;
    car.tractionControl = AidTractionControl;
    car.tcOff = 0;
    car.setup.tcMinSpeed = 8;
    car.setup.tcSlip = 50; // 5 %
    d.SetGear(3);
    car.controls[CarWordThrottle] = 65535;
    car.engine.appliedThrottle = 1;
    car.engine.appliedClutch = 0;
    // Front wheels free at 10 rad/s, engine spinning the rear twice as fast.
    auto cut = [&](float speed) {
        car.speed = speed;
        car.driver.throttleInput = 1;
        car.engine.appliedThrottle = 1;
        for (int i = 0; i < 4; ++i) car.wheelStates[size_t(i)].angularSpeed = 10;
        car.driver.driveSideSpeed = 20 * car.engine.totalRatio / car.tyreRatio;
        car.engine.speed = car.driver.driveSideSpeed;
        CarTractionDecision(car);
        CarTractionSubStep(car);
        return 1 - car.engine.appliedThrottle;
    };
    car.driveByte = 1;
    for (CarWheelSetup& w : car.wheels) w.driven = w.axle == 0;
    EXPECT_FLOAT_EQ(cut(7.9f), 0);     // below the minimum speed
    EXPECT_NEAR(cut(10), 0.5f, 1e-4f); // halfway up the ramp
    EXPECT_NEAR(cut(12), 1.0f, 1e-4f); // full cut from 1.5 times the minimum
    EXPECT_NEAR(car.driver.tcFactor, 0, 1e-4f);
    // A slipping clutch lets the engine run ahead of the wheels: the wheels
    // turn with the gearbox input, so that is no wheel spin.
    car.speed = 20;
    car.engine.appliedThrottle = 1;
    car.driver.throttleInput = 1;
    car.driver.driveSideSpeed = 10 * car.engine.totalRatio / car.tyreRatio;
    car.engine.speed = 3 * car.driver.driveSideSpeed;
    CarTractionDecision(car);
    CarTractionSubStep(car);
    EXPECT_FLOAT_EQ(car.engine.appliedThrottle, 1);
    car.tcOff = 1;
    EXPECT_FLOAT_EQ(cut(20), 0);
}

TEST(CarControlsTest, SteeringStaysWithinItsLock) {
    DriveCar d;
    Car& car = d.car;
    float lock = car.setup.steerLock * 3.14159265f / 180;
    EXPECT_NEAR(CarSteerAngle(car, 0), lock, 1e-6f);
    EXPECT_NEAR(CarSteerAngle(car, 0x8000), 0, 1e-6f);
    EXPECT_NEAR(CarSteerAngle(car, 65535), -lock, 1e-4f);
    // Aim far beyond the lock with a strong aligning torque helping.
    car.driver.steerInterpolated = 3 * lock;
    car.driver.steerTorque = 200;
    bool hit = false;
    for (int k = 0; k < 2000; ++k) {
        CarSteerSubStep(car, 0.0005f);
        ASSERT_LE(std::fabs(car.driver.steerAngle), lock + 1e-6f);
        if (std::fabs(car.driver.steerAngle) >= lock - 1e-6f) {
            hit = true;
            EXPECT_EQ(car.driver.steerRate, 0);
        }
    }
    EXPECT_TRUE(hit);
    EXPECT_EQ(car.driver.steerSide, 1);
    EXPECT_NEAR(car.driver.turnRadius, car.wheelbase / std::tan(lock), 1e-3f);
    car.driver.steerInterpolated = -0.1f;
    CarSteerSet(car);
    EXPECT_EQ(car.driver.steerSide, 2);
    EXPECT_EQ(car.driver.steerRate, 0);
}

TEST(CarControlsTest, StoppedCarKeepsItsHandbrake) {
    DriveCar d;
    Car& car = d.car;
    d.SetGear(GearNeutral);
    car.stopped = 1;
    car.controls[CarWordHandbrake] = 20000;
    Step(car);
    EXPECT_NEAR(car.driver.handbrake, 20000 / 65535.0f, 1e-5f);
    car.controls[CarWordHandbrake] = 0;
    Step(car);
    EXPECT_EQ(car.driver.handbrake, 1);
    car.stopped = 0; // moving again: the word rules
    Step(car);
    EXPECT_EQ(car.driver.handbrake, 0);
}

TEST(CarControlsTest, AutoClutchOpensNearIdleAndGuardsTheStall) {
    DriveCar d;
    Car& car = d.car;
    car.helpWords[HelpAutoClutch] = 1;
    d.SetGear(GearFirst);
    car.engine.appliedClutch = 0;
    car.engine.speed = car.engine.idleSpeed * 1.1f; // near idle: the clutch opens
    Step(car);
    EXPECT_NEAR(car.engine.appliedClutch, 0.2f, 1e-5f);
    car.engine.appliedClutch = 1;
    car.controls[CarWordThrottle] = 65535;
    car.engine.speed = 500; // well above the launch speed: it closes
    Step(car);
    EXPECT_NEAR(car.engine.appliedClutch, 0.8f, 1e-5f);
    car.engine.speed = car.engine.idleSpeed * 0.5f; // about to stall
    Step(car);
    EXPECT_GT(car.driver.clutchTimer, 0);
    car.helpWords[HelpAutoClutch] = 0;
    car.driver.clutchTimer = 0;
    car.engine.appliedClutch = 0;
    Step(car);
    EXPECT_EQ(car.engine.appliedClutch, 0);
}

TEST(CarControlsTest, ShiftTimersCutAndBlipTheThrottle) {
    DriveCar d;
    Car& car = d.car;
    d.SetGear(4);
    car.controls[CarWordThrottle] = 65535;
    car.engine.appliedThrottle = 1;
    car.driver.throttleCutTimer = 0.045f;
    for (int i = 0; i < 5; ++i) {
        Step(car);
        EXPECT_EQ(car.engine.appliedThrottle, 0) << i;
    }
    Step(car);
    EXPECT_NEAR(car.engine.appliedThrottle, 0.2f, 1e-5f);

    // Waiting for the engine to come down to the wheels' speed after an upshift.
    d.RollWheels(20);
    car.driver.upshiftWait = 1;
    car.engine.speed = EngineSpeedFromWheels(car) + 100;
    Step(car);
    EXPECT_EQ(car.engine.appliedThrottle, 0);
    car.engine.speed = EngineSpeedFromWheels(car) - 1;
    Step(car);
    EXPECT_EQ(car.driver.upshiftWait, 0);
    EXPECT_GT(car.engine.appliedThrottle, 0);

    // A downshift blip opens the throttle to half, fading over the blip time.
    car.controls[CarWordThrottle] = 0;
    car.engine.appliedThrottle = 0;
    car.driver.blipTimer = car.shiftTimes[2];
    Step(car);
    EXPECT_NEAR(car.engine.appliedThrottle, 0.5f, 1e-5f);
    for (int i = 0; i < 25; ++i) Step(car);
    EXPECT_EQ(car.driver.blipTimer, 0);
    EXPECT_EQ(car.engine.appliedThrottle, 0);
}

TEST(CarControlsTest, LightsFollowBrakeGearAndFlash) {
    DriveCar d;
    Car& car = d.car;
    d.SetGear(GearReverse);
    car.controls[CarWordBrake] = 65535;
    car.controls[CarWordFlash] = 1;
    Step(car);
    EXPECT_EQ(car.driver.brakeLight, 1);
    EXPECT_EQ(car.driver.reverseLight, 1);
    EXPECT_EQ(car.driver.flashLight, 1);
    car.classId = ClassP1; // no brake light
    car.controls[CarWordBrake] = 0;
    car.controls[CarWordFlash] = 0;
    d.SetGear(GearNeutral);
    for (int i = 0; i < 5; ++i) Step(car);
    EXPECT_EQ(car.driver.brakeLight, 1);
    EXPECT_EQ(car.driver.reverseLight, 0);
    EXPECT_EQ(car.driver.flashLight, 0);
}

TEST(CarControlsTest, PlayerControlFlagsSetTheHelpWords) {
    struct Case {
        int gearbox;
        uint16_t flags;
        uint16_t words[5];
        int forced;
    } cases[] = {
        {1, 0, {0, 0, 0, 0, 0}, 0},
        {1, 0x8, {1, 1, 8, 1, 0}, 0},
        {1, 0x200 | 0x40, {0, 0, 0, 0x200, 0x40}, 0},
        {2, 0x8, {1, 0, 8, 1, 0}, 0},
        {4, 0x8, {0, 0, 8, 1, 0}, 0},
        {5, 0, {1, 1, 0, 1, 0}, 1},
    };
    for (const Case& c : cases) {
        DriveCar d(c.gearbox);
        EXPECT_EQ(CarApplyPlayerControlFlags(d.car, c.flags), c.forced) << c.gearbox;
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(d.car.helpWords[i], c.words[i]) << c.gearbox << " " << c.flags << " " << i;
    }
}

} // namespace

namespace {

// Full braking from 25 m/s on the hand-made tyre: with ABS the wheels keep
// turning near the peak of the slip curve and the car stops shorter than
// with locked wheels.
TEST(CarControlsTest, AbsBrakesToAStopShorterThanLockedWheels) {
    auto stop = [](bool abs, int& lockedSteps) {
        DriveCar d;
        Car& car = d.car;
        d.SetGear(GearNeutral);
        car.driver.absFitted = abs;
        car.controls[CarWordBrake] = 65535;
        for (CarWheelSetup& w : car.wheels) w.brakeTorque = 3000; // enough to lock
        d.RollWheels(25);
        float distance = 0;
        lockedSteps = 0;
        for (int step = 0; step < 1000 && car.speed > 0.5f; ++step) {
            distance += BrakeStep(d, 1200);
            if (car.speed > 5 && car.wheelStates[0].angularSpeed == 0) ++lockedSteps;
        }
        EXPECT_LE(car.speed, 0.5f);
        return distance;
    };
    int lockedWithout = 0, lockedWith = 0;
    float without = stop(false, lockedWithout), with = stop(true, lockedWith);
    EXPECT_GT(lockedWithout, 100);
    EXPECT_LT(lockedWith, lockedWithout / 4);
    EXPECT_LT(with, 0.9f * without);
    // 25 m/s at 1 g stops in 32 m; at 0.7 g in 46 m.
    EXPECT_GT(with, 30);
}

} // namespace
