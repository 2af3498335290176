// The car tool's scripted drives with the default cars: the figures it prints
// and the table it builds them from, held to what real cars of the same kind
// do.
#include "car_figures.h"
#include "flat_drive.h"

#include "core/base/car_table.h"
#include "vehicle/car.h"
#include "vehicle/car_controls.h"
#include "vehicle/default_car_data.h"
#include "vehicle/engine.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <string>

namespace {

class CarDrive : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(data.Enter()); }
    void TearDown() override { data.Leave(); }
    DefaultCarData data;
};

// What the table shows of a standing start.
struct Launch {
    float revLimit = 0;
    float lowest = 1e9f, highest = 0;    ///< engine speed once the throttle is down, rad/s
    float engaged = -1;                  ///< s when the clutch first closed fully
    float peakForward = 0, peakLoad = 0; ///< the driven wheel's, at its best grip
    float spinning = 0;                  ///< s with a driven tyre slipping on the limiter
};

void Watch(const DriveTraceRow& row, void* user) {
    Launch& l = *static_cast<Launch*>(user);
    if (row.time <= 1.05f) return; // still standing, throttle closed
    l.lowest = std::min(l.lowest, row.engineSpeed);
    l.highest = std::max(l.highest, row.engineSpeed);
    if (l.engaged < 0 && row.clutch == 0) l.engaged = row.time - 1;
    bool spin = false;
    for (int i = 0; i < row.wheels; ++i) {
        if (row.load[i] > 0 &&
            row.forward[i] / row.load[i] > l.peakForward / std::max(l.peakLoad, 1.0f)) {
            l.peakForward = row.forward[i];
            l.peakLoad = row.load[i];
        }
        spin = spin || row.slip[i] > 0.5f;
    }
    if (spin && row.engineSpeed > 0.97f * l.revLimit) l.spinning += 0.01f;
}

// A road car, a race car and the two-wheeler through the same code as the
// tool: 0-100 km/h within their classes' ranges, the race car ahead of the
// road car; the automatic clutch takes them away from rest without stalling,
// the engine stays below its limiter, and the driven tyres pull hard but with
// no more than their compounds' peak friction. The two-wheeler's rear tyre
// does not spin on the limiter at a full-throttle start.
TEST_F(CarDrive, DefaultCarsReachTheSpeedsOfTheirClasses) {
    struct Case {
        const char* code;
        float low, high; ///< s to 100 km/h
        float gripLow, gripHigh;
    };
    const Case cases[] = {
        {"KDN", 6, 14, 0.8f, 1.3f}, {"PE8", 2.5f, 6, 1.3f, 2.1f}, {"SDW", 3, 10, 0.8f, 1.3f}};
    float times[3] = {};
    for (int i = 0; i < 3; ++i) {
        const Case& c = cases[i];
        Car* car = CreateCarFromFile(c.code);
        ASSERT_NE(car, nullptr) << c.code;
        Launch launch;
        launch.revLimit = car->engine.revLimit;
        const DrivePhase phases[] = {{1, 0, 0}, {c.high + 0.5f, 1, 0}};
        DriveFigures f = DriveOnFlat(*car, phases, 2, Watch, &launch);
        DestroyCar(car);
        EXPECT_GT(f.to100, c.low) << c.code;
        EXPECT_LT(f.to100, c.high) << c.code;
        EXPECT_GT(launch.lowest, 10) << c.code; // never stalled
        EXPECT_LT(launch.highest, launch.revLimit) << c.code;
        EXPECT_GT(launch.engaged, 0) << c.code;
        EXPECT_LT(launch.engaged, 4) << c.code;
        float grip = launch.peakForward / launch.peakLoad;
        EXPECT_GT(grip, c.gripLow) << c.code;
        EXPECT_LT(grip, c.gripHigh) << c.code;
        EXPECT_LT(launch.spinning, 1) << c.code;
        times[i] = f.to100;
    }
    EXPECT_LT(times[1], times[0]); // the race car beats the road car
}

// The tool readies the car as the program readies the player's car: the help
// words of the player's control flags, the upshift cut included on the
// sequential gearboxes, which the top speeds of the two-wheeler and the
// sequential racer depend on.
TEST_F(CarDrive, TheToolDrivesWithTheProgramsPlayerControls) {
    struct Seen : DriveScript {
        uint16_t words[5] = {};
        void Controls(Car& car, float) override { car.controls[CarWordThrottle] = 0; }
        bool Watch(const Car& car, float) override {
            std::copy(std::begin(car.helpWords), std::end(car.helpWords), words);
            return false;
        }
    };
    for (const char* code : {"SDW", "PHS"}) {
        Car* car = CreateCarFromFile(code);
        ASSERT_NE(car, nullptr);
        Seen seen;
        DriveOnFlat(*car, seen, 1);
        DestroyCar(car);
        EXPECT_NE(seen.words[HelpUpshiftCut], 0) << code;
        EXPECT_NE(seen.words[HelpAutoShift], 0) << code;
        EXPECT_NE(seen.words[HelpAutoClutch], 0) << code;
    }
}

// Every default car tops out on its drag at or just below the top speed its
// setup's estimate gives, not on its limiter well short of it.
TEST_F(CarDrive, EveryCarReachesItsEstimatedTopSpeed) {
    for (int row = 0; row < CarCount; ++row) {
        const char* code = CarNameTable[row].code;
        float estimate = EstimatedTopSpeed(code), top = TopSpeed(code);
        EXPECT_LE(top, estimate + 0.5f) << code;
        EXPECT_GE(top, 0.94f * estimate) << code;
    }
}

// Race cars launch as real cars of the same power-to-weight ratio and driven
// wheels do, within 20 %: a 341 W/kg rear-drive single-seater in about 3.0 s,
// a 258 W/kg four-wheel-drive car with an H-pattern gearbox in about 3.5 s, a
// 290 W/kg rear-drive GT in about 3.4 s and a 236 W/kg front-drive one, held
// back by its tyres, in about 4.6 s.
TEST_F(CarDrive, RaceCarsLaunchLikeRealCarsOfTheirPowerAndDrive) {
    struct Case {
        const char* code;
        float real; ///< s to 100 km/h
    };
    for (const Case& c :
         {Case{"HP1", 3.0f}, Case{"PQD", 3.5f}, Case{"PE8", 3.4f}, Case{"KDD", 4.6f}}) {
        Car* car = CreateCarFromFile(c.code);
        ASSERT_NE(car, nullptr);
        DriveFigures f = StandingStart(*car, 8);
        DestroyCar(car);
        EXPECT_GT(f.to100, 0.8f * c.real) << c.code;
        EXPECT_LT(f.to100, 1.2f * c.real) << c.code;
    }
}

// Braking from 100 km/h: the anti-lock brakes stop a road car shorter than
// locked wheels do, within the 35 to 42 m of real road cars; the tyres move the
// load a rigid body would move onto the front axle, within 15 %.
TEST_F(CarDrive, AntiLockBrakesStopShorterThanLockedWheels) {
    for (const char* code : {"KDN", "YK4", "PQ5"}) {
        BrakingFigures abs = BrakeFrom100(code, true), locked = BrakeFrom100(code, false);
        EXPECT_LT(abs.distance, locked.distance - 2) << code;
        EXPECT_GT(abs.distance, 35) << code;
        EXPECT_LT(abs.distance, 42) << code;
        EXPECT_GT(abs.transfer, 0.85f) << code;
        EXPECT_LT(abs.transfer, 1.15f) << code;
    }
}

// The player's brake help never lengthens a stop on a dry road: with the
// anti-lock brakes it stops the car no later than they do alone, and without
// them no later than locked wheels (within the 0.28 m a step covers at
// 100 km/h). Road cars driven at either end, a four-wheel-drive car, a race
// car and the two-wheeler.
TEST_F(CarDrive, BrakeHelpNeverLengthensAStop) {
    for (const char* code : {"KDN", "YK4", "PKE", "PQ5", "KDD", "SDW"}) {
        SCOPED_TRACE(code);
        float abs = BrakeFrom100(code, true).distance;
        float locked = BrakeFrom100(code, false).distance;
        float helpAbs = BrakeFrom100(code, true, true).distance;
        float help = BrakeFrom100(code, false, true).distance;
        ASSERT_GT(abs, 0);
        ASSERT_GT(locked, 0);
        EXPECT_GT(helpAbs, 0);
        EXPECT_LE(helpAbs, abs + 0.28f);
        EXPECT_GT(help, 0);
        EXPECT_LE(help, locked + 0.28f);
    }
}

// On the 40 m circle: road cars hold 0.80 to 0.95 g, slicks 1.3 to 1.7 g
// without downforce; cornering moves the load a rigid body would move across
// each axle, within 15 %; road cars roll out of the turn by 2 to 6 degrees per
// g; a rear-drive car on the limit tightens its line when the driver lifts off.
TEST_F(CarDrive, CorneringOnTheCircle) {
    struct Case {
        const char* code;
        float low, high; ///< g
        bool road, rearDrive;
    };
    const Case cases[] = {{"KDN", 0.8f, 0.95f, true, false},
                          {"YK4", 0.8f, 0.95f, true, true},
                          {"PEK", 1.3f, 1.7f, false, true},
                          {"KDD", 1.3f, 1.7f, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        CircleFigures f = DriveCircle(c.code, 40);
        EXPECT_GT(f.lateral, c.low);
        EXPECT_LT(f.lateral, c.high);
        EXPECT_GT(f.transfer, 0.85f);
        EXPECT_LT(f.transfer, 1.15f);
        if (c.road) {
            EXPECT_GT(f.roll, 2);
            EXPECT_LT(f.roll, 6);
        }
        if (c.rearDrive) {
            EXPECT_GT(f.liftOff, 0.5f);
        }
    }
}

// Lateral grip follows the tread's width and compound: the same car grips
// more on its own wide tyres than on narrow ones of the same size, and more on
// the sporty road compound than on the plain one.
TEST_F(CarDrive, WiderTyresAndSofterCompoundsGripMore) {
    CarChange narrower = [](Car& car) {
        for (CarAxle& a : car.axles) {
            WheelGraphicsDef& g = a.graphics;
            g.aspect *= g.tyreWidth / 0.175f; // the same radius
            g.tyreWidth = 0.175f;
        }
        ApplyCarSetup(car, 0);
    };
    CarChange plain = [](Car& car) {
        for (CarAxleSetup& a : car.setup.axles) a.tyreType = 5;
        ApplyCarSetup(car, 0);
    };
    float wide = DriveCircle("DIV", 40).lateral;
    EXPECT_GT(wide, DriveCircle("DIV", 40, narrower).lateral * 1.04f);
    EXPECT_GT(wide, DriveCircle("DIV", 40, plain).lateral * 1.04f);
}

// The anti-roll bars work: the same car with stiff bars rolls less than with
// none.
TEST_F(CarDrive, AntiRollBarsHoldTheBodyUp) {
    CarChange none = [](Car& car) {
        for (CarAxleSetup& a : car.setup.axles) a.antiRoll = 0;
        ApplyCarSetup(car, 0);
    };
    CarChange stiff = [](Car& car) {
        for (CarAxleSetup& a : car.setup.axles) a.antiRoll = 60000;
        ApplyCarSetup(car, 0);
    };
    float free = DriveCircle("YK4", 40, none).roll, held = DriveCircle("YK4", 40, stiff).roll;
    EXPECT_LT(held, 0.7f * free);
}

// The two-wheeler leans into a 60 m curve at 60 km/h (more than 25 degrees,
// towards the inside) and follows it.
TEST_F(CarDrive, TheTwoWheelerLeansIntoACurve) {
    CurveFigures f = FollowCurve("SDW", 60, 60 / 3.6f, 30);
    EXPECT_TRUE(f.held);
    EXPECT_NEAR(f.radius, 60, 2);
    EXPECT_NEAR(f.speed, 60 / 3.6f, 0.5f);
    EXPECT_GT(f.lean, 25);
    EXPECT_LT(f.lean, 35);
}

// The two-wheeler holds a steady turn at town and at motorway speed: a 60 m
// and a 40 m curve at 60 km/h (the tight one about 35 degrees of lean) and a
// 500 m one at 150 km/h (about 20 degrees).
TEST_F(CarDrive, TheTwoWheelerHoldsATurnAtSpeed) {
    struct Turn {
        float radius, kmh;
    };
    for (Turn t : {Turn{60, 60}, Turn{40, 60}, Turn{500, 150}}) {
        SCOPED_TRACE(testing::Message() << t.radius << " m at " << t.kmh << " km/h");
        CurveFigures f = FollowCurve("SDW", t.radius, t.kmh / 3.6f, 40);
        EXPECT_TRUE(f.held);
        EXPECT_NEAR(f.radius, t.radius, 2);
        EXPECT_GT(f.speed * 3.6f, t.kmh - 3);
    }
}

// A steering input held for 30 s after reaching the speed: the bike leans
// into the turn and stays up, full steer included (the lean asked for is no
// more than the tyres carry at that speed; the lean neither swings past it
// into a fall nor builds a weave that lays the bike down).
class HeldSteer : public DriveScript {
public:
    HeldSteer(float kmh, float degrees) : speed(kmh / 3.6f), angle(degrees * 3.14159f / 180) {}
    void Controls(Car& car, float time) override {
        if (time < 1) return heading = CarHeading(car), void();
        HoldSpeed(car, std::min(speed, 4 + (time - 1) * 3), car.controls[CarWordThrottle],
                  car.controls[CarWordBrake]);
        EngageFirstGear(car);
        if (from == 0 && car.speed > speed - 0.5f) from = time;
        bool steering = from > 0 && time > from + 1;
        car.controls[CarWordSteer] =
            steering ? SteerWordFor(car, angle) : HoldHeading(car, heading);
    }
    bool Watch(const Car& car, float time) override {
        float roll = std::asin(std::clamp(car.orientation.m[2][0], -1.0f, 1.0f)) * 180 / 3.14159f;
        lean = roll;
        fallen = fallen || std::fabs(roll) > 64;
        return !fallen && (from == 0 || time < from + 31) && time < 60;
    }
    float lean = 0;
    bool fallen = false;

private:
    float speed, angle, heading = 0, from = 0;
};

TEST_F(CarDrive, TheTwoWheelerStaysUpUnderHeldSteering) {
    struct Input {
        float kmh, degrees;
    };
    for (Input in : {Input{60, 4}, Input{60, 30}, Input{100, 12}, Input{100, 30}, Input{150, 4},
                     Input{150, 8}, Input{150, 30}}) {
        SCOPED_TRACE(testing::Message() << in.kmh << " km/h " << in.degrees << " deg");
        Car* car = CreateCarFromFile("SDW");
        ASSERT_TRUE(car);
        HeldSteer script(in.kmh, in.degrees);
        DriveOnFlat(*car, script, 60);
        DestroyCar(car);
        EXPECT_FALSE(script.fallen);
        EXPECT_GT(script.lean, 10);
        EXPECT_LT(script.lean, 40);
    }
}

} // namespace
