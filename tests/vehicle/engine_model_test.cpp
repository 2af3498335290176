/*
 * Checks the running engine: its torque curve, limiter, wear, clutch windup and the values derived
 * from a car class. The tests set the basic figures first, let EngineFromClass clamp them and
 * derive the rest, then start the engine and advance it in steps of 0.5 ms with the throttle and
 * clutch torque they choose. Speeds are in radians per second, and friction is a negative torque
 * that is added to the drive. The last test loads the default cars from their files and checks
 * that their engines are plausible.
 */
#include "car_fixture.h"
#include "core/base/car_table.h"
#include "core/base/ui_text.h"
#include "platform/files.h"
#include "vehicle/car.h"
#include "vehicle/car_class.h"
#include "vehicle/engine.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>

namespace {

constexpr float Pi = 3.14159265f;

float Rpm(float rpm) {
    return rpm * 2 * Pi / 60;
}

// A 2.0 litre inline 4 of the saloon class (idle 1000 rpm).
EngineModel Saloon(float revLimitRpm = 7000) {
    // The figures must be set before EngineFromClass, which derives the curve, inertia and
    // maximums from them; a later change would leave those stale.
    EngineModel e;
    ConstructEngineModel(e);
    e.displacement = 1998;
    e.cylinders = 4;
    e.peakSpeedFactor = 0.6f;
    e.revLimit = Rpm(revLimitRpm);
    EngineFromClass(e, ClassSaloon);
    return e;
}

// The bell curve without fade-in or torque limit. One curveWidth away from the peak x is 1, so the
// torque is half the peak.
float PlainCurve(const EngineModel& e, float w) {
    float x = (w - e.peakTorqueSpeed) / e.curveWidth;
    return e.peakTorque / (x * x + 1);
}

TEST(EngineModelTest, TorqueCurveFadesInBelowOneAndAHalfIdleAndObeysTheLimit) {
    EngineModel e = Saloon();
    ASSERT_FLOAT_EQ(e.idleSpeed, 104.71f);
    EXPECT_EQ(EngineTorqueAt(e, 0), 0);
    EXPECT_EQ(EngineTorqueAt(e, -50), 0);
    EXPECT_EQ(EngineFrictionAt(e, 0), 0);
    float knee = 1.5f * e.idleSpeed;
    float below = knee * 0.99999f;
    // Just under the knee the fade must already meet the plain curve, or the torque would jump
    // there.
    EXPECT_NEAR(EngineTorqueAt(e, below) / PlainCurve(e, below), 1.0, 1e-4);
    EXPECT_FLOAT_EQ(EngineTorqueAt(e, knee), PlainCurve(e, knee));
    EXPECT_LT(EngineTorqueAt(e, 0.5f * e.idleSpeed), 0.5f * PlainCurve(e, 0.5f * e.idleSpeed));
    EXPECT_LT(EngineFrictionAt(e, 600), EngineFrictionAt(e, 300));

    // The limit caps drive plus friction; a turbo engine's torque is boosted
    // before the cap.
    for (int turbo : {0, 1}) {
        EngineModel l = e;
        l.flags = turbo ? EngineTurbo : 0;
        l.maxBoost = 1;
        l.torqueLimit = 100;
        // EngineTorqueAt leaves the boost out, so the test multiplies by maxBoost + 1 = 2. The cap
        // of 100 must hold after that, with friction included.
        float g = turbo ? 2.0f : 1.0f;
        for (float w : {200.0f, 400.0f, 600.0f})
            EXPECT_LE(EngineFrictionAt(l, w) + g * EngineTorqueAt(l, w), 100.001f) << w;
    }
}

TEST(EngineModelTest, ClassLimitsAndTheScanForMaximumTorqueAndPower) {
    EngineModel e;
    ConstructEngineModel(e);
    e.displacement = 9000;
    e.cylinders = 16;
    e.maxBoost = 7;
    e.torqueFactor = NAN;
    EngineFromClass(e, ClassSaloon);
    // Values beyond the class limits are cut to them, and the NaN torque factor becomes 1 before
    // it can spread into the maximums.
    EXPECT_FLOAT_EQ(e.displacement, 2000);
    EXPECT_EQ(e.cylinders, 4);
    EXPECT_FLOAT_EQ(e.maxBoost, 3);
    EXPECT_FLOAT_EQ(e.torqueFactor, 1);
    EXPECT_TRUE(std::isfinite(e.maxPower));

    // The 255-point scan agrees with a fine scan of the net curve.
    e = Saloon();
    float bestTorque = 0, bestPower = 0;
    for (int i = 1; i < 25600; ++i) {
        float w = float(i) * e.revLimit / 25600;
        float t = EngineTorqueAt(e, w) + EngineFrictionAt(e, w);
        bestTorque = std::max(bestTorque, t);
        bestPower = std::max(bestPower, t * w);
    }
    // The curve is flat near its maximum, so the coarse scan may miss the exact speed and still
    // come within 0.2 %.
    EXPECT_NEAR(e.maxTorque, bestTorque, bestTorque * 0.002f);
    EXPECT_NEAR(e.maxPower, bestPower, bestPower * 0.002f);
    EXPECT_FLOAT_EQ(e.maxClutchTorque, std::max(1.4f * e.maxTorque, 2800 * e.inertia));
    // At maximum torque the clutch therefore winds up by a quarter of a radian.
    EXPECT_FLOAT_EQ(e.clutchStiffness, 4 * e.maxTorque);
}

TEST(EngineModelTest, FiringOrders) {
    // Cylinders count from 1 in a firing order, but entries beyond the cylinder count keep their
    // own index: a four ends in 4, 5, 6 and so on. Five cylinders have no order of their own and
    // keep the indices from 0.
    struct Case {
        int cylinders, layout, flags;
        uint8_t order[12];
    } cases[] = {
        {4, LayoutFlat, 0, {1, 3, 2, 4, 4, 5, 6, 7, 8, 9, 10, 11}},
        {4, LayoutInline, 0, {1, 3, 4, 2, 4, 5, 6, 7, 8, 9, 10, 11}},
        {5, LayoutInline, 0, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
        {6, LayoutFlat, 0, {1, 6, 3, 2, 5, 4, 6, 7, 8, 9, 10, 11}},
        {6, LayoutV, 0, {1, 5, 3, 6, 2, 4, 6, 7, 8, 9, 10, 11}},
        {8, LayoutV, EngineAltV8Order, {1, 8, 4, 3, 6, 5, 7, 2, 8, 9, 10, 11}},
        {8, LayoutV, 0, {1, 8, 5, 4, 7, 2, 3, 6, 8, 9, 10, 11}},
        {8, LayoutInline, 0, {1, 6, 2, 5, 8, 3, 7, 4, 8, 9, 10, 11}},
        {12, LayoutV, 0, {1, 7, 5, 11, 3, 9, 6, 12, 2, 8, 4, 10}},
    };
    for (const Case& c : cases) {
        EngineModel e;
        ConstructEngineModel(e);
        e.displacement = 6000;
        e.cylinders = c.cylinders;
        e.layout = c.layout;
        e.flags = c.flags;
        // The GT class leaves twelve cylinders alone; the saloon class would cut them to four.
        EngineFromClass(e, ClassGT);
        for (int i = 0; i < 12; ++i) EXPECT_EQ(e.firingOrder[i], c.order[i]) << c.cylinders;
    }
}

// Runs the engine alone (clutch open) for the given time in 0.5 ms sub-steps.
void RunFree(EngineModel& e, float seconds, float throttle) {
    float power = 0, limiter = 1;
    e.appliedThrottle = throttle;
    e.clutchTorque = 0;
    for (int i = 0; i < int(seconds / 0.0005f); ++i) EngineStep(e, 0.0005f, power, limiter);
}

TEST(EngineModelTest, AFreeRevvingEngineHoldsAtTheLimiter) {
    EngineModel e = Saloon();
    EngineStart(e);
    EXPECT_FLOAT_EQ(e.speed, e.idleSpeed);
    float lastSpeed = e.speed;
    for (int quarter = 0; quarter < 4; ++quarter) {
        RunFree(e, 0.25f, 1.0f);
        EXPECT_GE(e.speed, lastSpeed);
        lastSpeed = e.speed;
    }
    EXPECT_GT(e.speed, 0.99f * e.revLimit);
    // The limiter fades the drive out before the limit is reached, so the engine settles just
    // below it and takes no over-rev wear.
    EXPECT_LT(e.speed, e.revLimit);
    EXPECT_FLOAT_EQ(e.health, 1);
    EXPECT_NEAR(e.smoothedSpeed, e.speed, 0.01f * e.speed);
    // Off the throttle it slows down; switched off it stops and stays stopped.
    RunFree(e, 0.5f, 0);
    EXPECT_LT(e.speed, 0.8f * e.revLimit);
    EngineStop(e);
    RunFree(e, 30, 1);
    // Exactly 0 is required: full throttle must not revive a stopped engine, and the speed must
    // not creep towards zero for ever.
    EXPECT_EQ(e.speed, 0);
    EXPECT_EQ(e.smoothedSpeed, 0);
}

// The race classes give no idle speed: their engines start at rest and the
// throttle must still spin them up; a clutch that holds the crank keeps it
// stalled.
TEST(EngineModelTest, AnEngineWithoutIdleSpeedRevsUpFromRest) {
    EngineModel e;
    ConstructEngineModel(e);
    e.displacement = 1998;
    e.cylinders = 4;
    e.revLimit = Rpm(8500);
    EngineFromClass(e, ClassGT);
    ASSERT_EQ(e.idleSpeed, 0);
    EngineStart(e);
    EXPECT_EQ(e.speed, 0);
    RunFree(e, 0.5f, 1.0f);
    EXPECT_GT(e.speed, 0.5f * e.revLimit);
    EngineStop(e);
    RunFree(e, 30, 1);
    EXPECT_EQ(e.speed, 0);

    EngineStart(e);
    float power, limiter;
    for (int i = 0; i < 100; ++i) {
        e.appliedThrottle = 1;
        // Twice the maximum torque outweighs the drive at any speed; the speed must stay at 0 and
        // not turn negative.
        e.clutchTorque = 2 * e.maxTorque; // a locked drivetrain
        EngineStep(e, 0.0005f, power, limiter);
    }
    EXPECT_EQ(e.speed, 0);
}

TEST(EngineModelTest, LimiterRampAndOverRevWear) {
    EngineModel e = Saloon();
    e.running = 1;
    e.appliedThrottle = 1;
    float power, limiter = 7, h = 0.0005f;
    e.speed = 0.98f * e.revLimit;
    // A step of zero time returns the torque without moving the engine, and taking the friction
    // off leaves the drive alone.
    float full = EngineStep(e, 0, power, limiter) - EngineFrictionAt(e, e.speed);
    EXPECT_EQ(limiter, 7); // below the ramp the limiter is left alone
    e.speed = 0.995f * e.revLimit;
    float half = EngineStep(e, 0, power, limiter) - EngineFrictionAt(e, e.speed);
    // The ramp runs over the last 1 % below the limit, so 0.995 lies halfway.
    EXPECT_NEAR(limiter, 0.5f, 1e-3);
    EXPECT_LT(half, 0.6f * full);
    e.speed = e.revLimit;
    EXPECT_FLOAT_EQ(EngineStep(e, 0, power, limiter), EngineFrictionAt(e, e.revLimit));
    EXPECT_EQ(limiter, 0);

    // Each sub-step 10 % over the limit costs h x 0.01 of health, down to 0.
    e.inertia = 1e9f;
    e.speed = 1.1f * e.revLimit;
    EngineStep(e, h, power, limiter);
    EXPECT_NEAR(e.health, 1 - h * 0.01f, 1e-7);
    // Less health is left than one step costs (0.000005), so the result must stop at 0.
    e.health = 1e-7f;
    EngineStep(e, h, power, limiter);
    EXPECT_EQ(e.health, 0);
}

TEST(EngineModelTest, CrankAndDriveAngleWrapTogether) {
    EngineModel e = Saloon();
    e.inertia = 1e9f;
    e.speed = 500;
    e.crankAngle = 32 * Pi - 0.1f;
    // The step carries the crank past 32 pi, where it wraps to the negative end. The drive angle
    // must move by the same amount, or the windup, and with it the clutch torque, would leap.
    e.driveAngle = e.crankAngle - 0.25f;
    float power, limiter;
    EngineStep(e, 0.0005f, power, limiter);
    EXPECT_LT(e.crankAngle, -31 * Pi);
    // The crank turned on by h x w; the windup is kept.
    EXPECT_NEAR(e.crankAngle - e.driveAngle, 0.25f + 0.0005f * 500, 1e-4);
}

TEST(EngineModelTest, CoupledStepLoadsTheClutchWithTheEngineTorque) {
    EngineModel e = Saloon();
    e.running = 1;
    e.speed = 400;
    e.appliedThrottle = 0.7f;
    e.crankAngle = 3;
    float power, limiter;
    EngineStepCoupled(e, power, limiter);
    // The reported power is taken before wear, so the health factor is applied here: 1 at full
    // health, 0.375 at 0.5.
    float drive = power / e.speed * (e.health + 1) * 0.5f * e.health;
    float windup = e.crankAngle - e.driveAngle;
    EXPECT_NEAR(windup * e.clutchStiffness, EngineFrictionAt(e, 400) + drive, 0.01f);
    EXPECT_FLOAT_EQ(e.smoothedSpeed, 400);
}

TEST(EngineModelTest, StartingCoolingAndTheEngineBlock) {
    EngineModel e = Saloon();
    EXPECT_EQ(EngineStartCrank(e), 1);
    EXPECT_FLOAT_EQ(e.speed, 0.25f * e.idleSpeed);
    EXPECT_EQ(e.running, 1);
    // The engine already runs, so a second crank is refused.
    EXPECT_EQ(EngineStartCrank(e), 0);
    e.clutchHeat = 0.5f;
    EngineCoolClutch(e);
    EXPECT_FLOAT_EQ(e.clutchHeat, 0.5f * 0.99996f);
    e.clutchHeat = 0.0002f;
    EngineCoolClutch(e);
    // Cooling by a factor alone would never reach 0, so a small remainder is dropped.
    EXPECT_EQ(e.clutchHeat, 0);
    EXPECT_FLOAT_EQ(EngineMass(e), 1998 * 0.05f);
    Vec3 lengthwise = EngineBoxSize(e, false), across = EngineBoxSize(e, true);
    float a = std::pow(1998.0f, 0.333333f);
    EXPECT_NEAR(lengthwise.y, 0.034f * a, 1e-4);
    EXPECT_FLOAT_EQ(across.x, lengthwise.y);
}

TEST(EngineModelTest, DescriptionLinesFromTheDerivedMaximums) {
    EngineModel e = Saloon();
    char l1[EngineInfoLineSize], l2[EngineInfoLineSize], l3[EngineInfoLineSize];
    FormatEngineInfo(e, l1, l2, l3);
    EXPECT_STREQ(l1, "Engine : 2.0 litre inline 4");
    char want[EngineInfoLineSize];
    // This text follows the derived maximums and so tests the formatting alone; the fixed texts at
    // the end also catch a change in the derivation.
    snprintf(want, sizeof want, "Torque : %.0f Nm (%.0f lbft) @ %.0f rpm", double(e.maxTorque),
             e.maxTorque / 1.35582, e.maxTorqueSpeed * 60 / (2 * 3.141592653589793));
    EXPECT_STREQ(l2, want);
    snprintf(want, sizeof want, "Power : %.0f kW (%.0f bhp) @ %.0f rpm", e.maxPower * 0.001,
             e.maxPower * 0.0013413, e.maxPowerSpeed * 60 / (2 * 3.141592653589793));
    EXPECT_STREQ(l3, want);
    // The numbers of this engine, worked out by hand from the class constants.
    EXPECT_STREQ(l2, "Torque : 242 Nm (178 lbft) @ 4730 rpm");
    EXPECT_STREQ(l3, "Power : 139 kW (187 bhp) @ 6125 rpm");
}

} // namespace

namespace {

// The default cars as the program builds them: the setup application derives
// every engine from its file and class, and the engines are real ones.
TEST(EngineModelTest, TheDefaultCarsHaveRealisticEngines) {
    ResetUiTexts();
    // The car's looks do not matter here: every model is the test body.
    CarHooks.findBuiltInObject = [](const char*) { return TestBodyModel("TB"); };
    // The car files are found relative to the working folder, which is put back at the end for
    // later tests.
    std::string previous = std::filesystem::current_path().string();
    ASSERT_TRUE(platform::ChangeWorkingFolder(TVN_RUNTIME_DIR));
    for (const CarNameRow& row : CarNameTable) {
        Car* car = CreateCarFromFile(row.code);
        ASSERT_NE(car, nullptr) << row.code;
        const EngineModel& e = car->engine;
        float litres = e.displacement * 0.001f;
        float kwPerLitre = e.maxPower * 0.001f / litres;
        // Boost raises the expected output in proportion: a maxBoost of 0.8 moves the range of 35
        // to 105 kW per litre to 63 to 189.
        float boost = (e.flags & EngineTurbo) ? e.maxBoost + 1 : 1;
        EXPECT_GT(kwPerLitre, 35 * boost) << row.code;
        EXPECT_LT(kwPerLitre, 105 * boost) << row.code;
        EXPECT_GT(e.maxTorque / litres, 60 * boost) << row.code;
        // Peak torque well below the limiter, peak power near it.
        EXPECT_LT(e.maxTorqueSpeed, 0.9f * e.revLimit) << row.code;
        EXPECT_GT(e.maxPowerSpeed, e.maxTorqueSpeed) << row.code;
        DestroyCar(car);
    }
    CarHooks.findBuiltInObject = nullptr;
    platform::ChangeWorkingFolder(previous);
}

} // namespace
