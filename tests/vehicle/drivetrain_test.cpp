#include "drive_fixture.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>

namespace {

constexpr float H = 0.0005f;

TEST(DrivetrainTest, ClutchCouplingByPedalAndWindup) {
    EngineModel e{};
    e.maxClutchTorque = 400;
    e.clutchStiffness = 800;
    e.totalRatio = 10;
    struct Case {
        float clutch, windup, torque;
        int slipping;
    } cases[] = {
        {1, 2, 0, 1},       // pedal down: no capacity
        {0, 0.25f, 200, 0}, // locked: the spring's torque
        {0, 1, 400, 1},     // beyond the capacity: slips at it
        {0, -1, -400, 1},   // and the other way
        {0.5f, 0.5f, 200, 1},
    };
    for (const Case& c : cases) {
        e.appliedClutch = c.clutch;
        e.slipping = 0;
        e.clutchHeat = 0;
        e.crankAngle = c.windup;
        e.driveAngle = 0;
        EngineClutchCoupling(e);
        EXPECT_NEAR(e.clutchTorque, c.torque, 1e-3f) << c.clutch << " " << c.windup;
        EXPECT_EQ(e.slipping, c.slipping);
        // A slipping clutch leaves exactly its capacity wound up, and heats.
        if (c.slipping && c.clutch < 1) {
            EXPECT_NEAR((e.crankAngle - e.driveAngle) * e.clutchStiffness, c.torque, 1e-2f);
            EXPECT_GT(e.clutchHeat, 0);
        }
    }
    // Slipping lowers the next capacity by a tenth.
    e.appliedClutch = 0;
    e.clutchHeat = 0;
    e.crankAngle = 1;
    e.driveAngle = 0;
    EngineClutchCoupling(e);
    EXPECT_NEAR(e.clutchTorque, 360, 1e-2f);
    // Neutral carries nothing.
    e.totalRatio = 0;
    EngineClutchCoupling(e);
    EXPECT_EQ(e.clutchTorque, 0);
    EXPECT_EQ(e.slipping, 0);
}

TEST(DrivetrainTest, NeutralKeepsTheDriveAngleOnTheCrank) {
    DriveCar d;
    Car& car = d.car;
    d.SetGear(GearNeutral);
    car.engine.crankAngle = 1.25f;
    car.engine.driveAngle = -3;
    car.engine.clutchTorque = 100;
    CarDriveTorques(car, H);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(car.wheelStates[size_t(i)].torqueSum, 0);
    CarDriveFromWheels(car, 0.02f, H, 0);
    EXPECT_EQ(car.engine.driveAngle, car.engine.crankAngle);
    EXPECT_GT(car.driver.wheelDriveSpeed, 0);
}

// Per-wheel drive torques of the front axle for a differential setting.
struct DiffResult {
    float left, right;
};
DiffResult FrontDiff(uint8_t type, uint8_t power, uint8_t preload, float leftSpeed,
                     float rightSpeed, float clutchTorque) {
    DriveCar d;
    Car& car = d.car;
    CarAxleSetup& b = car.setup.axles[1];
    b.diffType = type;
    b.lockPower = b.lockCoast = power;
    b.diffPreload = preload;
    b.viscousFactor = 5;
    d.SetGear(3);
    car.engine.clutchTorque = clutchTorque;
    int left = car.axles[1].wheel[0], right = car.axles[1].wheel[1];
    car.wheelStates[size_t(left)].angularSpeed = leftSpeed;
    car.wheelStates[size_t(right)].angularSpeed = rightSpeed;
    car.wheelStates[size_t(left)].rotationalInertia =
        car.wheelStates[size_t(right)].rotationalInertia = 1;
    CarDriveTorques(car, H);
    return {car.wheelStates[size_t(left)].torqueSum, car.wheelStates[size_t(right)].torqueSum};
}

TEST(DrivetrainTest, DifferentialsShareTheAxleTorque) {
    DiffResult open = FrontDiff(0, 0, 0, 10, 12, 100);
    EXPECT_FLOAT_EQ(open.left, open.right);
    DiffResult pack = FrontDiff(3, 0, 0, 10, 12, 100);
    EXPECT_FLOAT_EQ(pack.left, open.left);
    EXPECT_FLOAT_EQ(pack.right, open.right);
    // 40 % power locking moves torque to the slower wheel.
    DiffResult locking = FrontDiff(3, 40, 0, 10, 12, 100);
    float t = open.left;
    EXPECT_NEAR(locking.left, t * 1.4f, 1e-2f);
    EXPECT_NEAR(locking.right, t * 0.6f, 1e-2f);
    // Preload never moves more than would equalise the wheels in a sub-step:
    // (12.0001 - 12) x inertia 1 x 0.5 / h = 0.1 N·m.
    DiffResult preload = FrontDiff(3, 0, 200, 12, 12.0001f, 100);
    EXPECT_NEAR(preload.left - t, 0.1f, 0.01f);
    EXPECT_NEAR(t - preload.right, 0.1f, 0.01f);
    DiffResult viscous = FrontDiff(2, 0, 0, 10, 12, 100);
    EXPECT_NEAR(viscous.left - viscous.right, 2 * 2 * 5, 1e-3f);
}

TEST(DrivetrainTest, FrontWheelsSteerAroundOneCentre) {
    DriveCar d;
    Car& car = d.car;
    car.setup.parallelSteer = 0;
    car.driver.steerInterpolated = 0.3f;
    CarSteerSet(car);
    int left = car.axles[1].wheel[0], right = car.axles[1].wheel[1];
    float inner = CarWheelSteerAngle(car, left), outer = CarWheelSteerAngle(car, right);
    EXPECT_GT(inner, outer);
    // Both wheel axes point at the same centre on the rear axle's line.
    float xl = car.wheelStates[size_t(left)].position.x,
          xr = car.wheelStates[size_t(right)].position.x;
    EXPECT_NEAR(car.wheelbase / std::tan(inner) - xl, car.wheelbase / std::tan(outer) - xr, 1e-3f);
    EXPECT_NEAR(car.wheelbase / std::tan(inner) - xl, car.driver.turnRadius, 1e-3f);
    for (int i : car.axles[0].wheel) EXPECT_EQ(CarWheelSteerAngle(car, i), 0);
}

TEST(DrivetrainTest, BrakeTorquesByPedalAbsTractionAndHandbrake) {
    DriveCar d;
    Car& car = d.car;
    CarDriverState& dr = car.driver;
    int front = car.axles[1].wheel[0], rear = car.axles[0].wheel[0];
    float most = car.wheels[size_t(front)].brakeTorque;
    dr.brake = 0.5f;
    EXPECT_NEAR(CarWheelBrakeTorque(car, front), 0.5f * most + 0.1f, 1e-2f);
    dr.tcBrake[front] = 20;
    EXPECT_NEAR(CarWheelBrakeTorque(car, front), 0.7f * most + 0.1f, 1e-2f);
    dr.absRelease[front] = 60; // the release replaces the rest
    EXPECT_NEAR(CarWheelBrakeTorque(car, front), 0.4f * 0.5f * most + 0.1f, 1e-2f);
    dr.handbrake = 1; // rear wheels only
    EXPECT_NEAR(CarWheelBrakeTorque(car, front), 0.4f * 0.5f * most + 0.1f, 1e-2f);
    float rearMost = car.wheels[size_t(rear)].brakeTorque;
    EXPECT_NEAR(CarWheelBrakeTorque(car, rear), 0.5f * rearMost + 0.1f + car.setup.brakeTorque,
                1e-1f);
}

TEST(DrivetrainTest, WheelsMoveTheGearboxInput) {
    DriveCar d;
    Car& car = d.car;
    d.SetGear(3);
    float turn = 15 * H / d.Radius();
    float sum = 0;
    for (const CarWheelSetup& w : car.wheels)
        if (w.driven) sum += car.axles[w.axle].torqueFactor * turn;
    float before = car.engine.driveAngle;
    CarDriveFromWheels(car, sum, H, 0);
    EXPECT_NEAR(car.driver.wheelDriveSpeed, 15 / d.Radius() * car.finalDrive, 1e-2f);
    EXPECT_NEAR(car.driver.driveSideSpeed, 15 / d.Radius() * car.engine.totalRatio, 1e-1f);
    EXPECT_NEAR(car.engine.driveAngle - before, turn * car.engine.totalRatio, 1e-5f);
    // A single-step car with its clutch in holds the engine to the wheels.
    car.engine.appliedClutch = 0;
    car.engine.speed = 0;
    CarDriveFromWheels(car, sum, H, 1);
    EXPECT_NEAR(car.engine.speed, car.driver.driveSideSpeed, 1e-3f);
}

// The mean turn of the driven wheels has the bits of the plain quotient for
// every count of them, also where the count's inverse is inexact (three).
TEST(DrivetrainTest, MeanDrivenTurnIsTheQuotient) {
    const float sums[] = {0.02f, -7.3e-3f, 5, 7, 1e-40f};
    for (int n = 1; n <= 4; ++n)
        for (float sum : sums) {
            DriveCar d;
            Car& car = d.car;
            d.SetGear(3);
            car.drivenWheels = n;
            CarDriveFromWheels(car, sum, H, 0);
            float mean = sum / float(n);
            EXPECT_EQ(std::bit_cast<uint32_t>(car.driver.driveSideSpeed),
                      std::bit_cast<uint32_t>(mean * car.engine.totalRatio / H))
                << n << " " << sum;
            EXPECT_EQ(std::bit_cast<uint32_t>(car.driver.wheelDriveSpeed),
                      std::bit_cast<uint32_t>(std::fabs(mean / H * car.finalDrive)))
                << n << " " << sum;
        }
}

TEST(DrivetrainTest, AutoGearDecisionLimits) {
    DriveCar d;
    Car& car = d.car;
    EngineModel& e = car.engine;
    e.appliedClutch = 0;
    e.appliedThrottle = 1;
    int top = car.gearCount - 1;
    d.SetGear(top);
    EXPECT_EQ(AutoGearDecision(car, e.revLimit), 0); // never up from the top gear
    d.SetGear(top - 1);
    EXPECT_EQ(AutoGearDecision(car, e.revLimit), 2); // at the limiter: up
    e.appliedClutch = 0.8f;
    EXPECT_EQ(AutoGearDecision(car, e.revLimit), 0); // clutch down: never
    e.appliedClutch = 0;
    d.SetGear(GearFirst);
    EXPECT_EQ(AutoGearDecision(car, 10), 0); // never down from first
    d.SetGear(4);
    EXPECT_EQ(AutoGearDecision(car, 0.5f * e.idleSpeed), 1); // lugging: down
    d.SetGear(GearNeutral);
    EXPECT_EQ(AutoGearDecision(car, e.revLimit), 0);
    // An engine whose power peaks at its limiter still shifts up on it.
    d.SetGear(3);
    float peak = e.maxPowerSpeed;
    e.maxPowerSpeed = e.revLimit;
    EXPECT_EQ(AutoGearDecision(car, 0.995f * e.revLimit), 2);
    e.maxPowerSpeed = peak;
    // Such an engine is not shifted down onto its limiter (it would shift
    // straight back up): in the top gear at 0.99 of the limit in the gear
    // below, it keeps its gear.
    d.SetGear(top);
    e.maxPowerSpeed = e.revLimit;
    float below = CarGearRatio(car, top - 1) / CarGearRatio(car, top);
    EXPECT_EQ(AutoGearDecision(car, 0.995f * e.revLimit / below), 0);
    e.maxPowerSpeed = peak;
    // A sliding driven wheel holds the gear even at the limiter.
    d.SetGear(3);
    car.wheelStates[size_t(car.axles[1].wheel[0])].contactFlags[0] = 0;
    EXPECT_EQ(AutoGearDecision(car, e.revLimit), 0);
}

TEST(DrivetrainTest, EngineSpeedFromWheelsFollowsTheRatio) {
    DriveCar d;
    Car& car = d.car;
    d.SetGear(3);
    car.speed = 20;
    EXPECT_NEAR(EngineSpeedFromWheels(car), 20 * car.engine.totalRatio / d.Radius(), 1e-3f);
    EXPECT_LT(CarGearRatio(car, GearReverse), 0);
    EXPECT_EQ(CarGearRatio(car, GearNeutral), 0);
}

// The whole launch with the automatic clutch and gears: from rest, full
// throttle, the engine never stalls and the car keeps pulling through the
// gears.
TEST(DrivetrainTest, AutoClutchLaunchDoesNotStall) {
    DriveCar d;
    Car& car = d.car;
    CarApplyPlayerControlFlags(car, 0x8 | 0x200); // automatic gears and clutch
    car.controls[CarWordThrottle] = 65535;
    car.controls[CarWordShifter] = CarWordNoShifterGear;
    car.driver.gear = car.driver.requestedGear = GearFirst;
    // A gear is taken at rest only with the clutch down (the gearbox refuses
    // it from neutral otherwise): the launch starts from there.
    car.engine.appliedClutch = 1;
    float lowest = car.engine.speed;
    int highestGear = GearFirst;
    for (int step = 0; step < 1500; ++step) {
        LaunchStep(d, 1200);
        if (step > 10) lowest = std::min(lowest, car.engine.speed);
        highestGear = std::max<int>(highestGear, car.driver.gear);
    }
    EXPECT_GT(lowest, 0.75f * car.engine.idleSpeed);
    EXPECT_GT(car.speed, 20);
    EXPECT_GE(highestGear, GearFirst + 2);
    EXPECT_LT(car.engine.clutchHeat, 0.5f);
}

} // namespace

namespace {

// Full throttle with the pit limiter at 80 km/h: once up to speed the car
// stays between 7/8 of the limit and the limit.
TEST(DrivetrainTest, PitLimiterHoldsTheCarBelowTheLimit) {
    DriveCar d;
    Car& car = d.car;
    CarApplyPlayerControlFlags(car, 0x8 | 0x200);
    car.driver.pitLimiter = 80;
    car.controls[CarWordThrottle] = 65535;
    car.driver.gear = car.driver.requestedGear = GearFirst;
    float lowest = 1e9f, highest = 0;
    for (int step = 0; step < 3000; ++step) {
        LaunchStep(d, 1200);
        if (step >= 1500) {
            lowest = std::min(lowest, car.speed);
            highest = std::max(highest, car.speed);
        }
    }
    EXPECT_GT(lowest, 19.0f);
    EXPECT_LT(highest, 22.22f);
}

} // namespace
