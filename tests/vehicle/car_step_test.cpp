#include "physics_fixture.h"
#include "track_car_fixture.h"

#include "vehicle/car_controls.h"

#include <array>
#include <cmath>

namespace {

Vec3 Forward(const Car& car) {
    return {car.orientation.m[0][1], car.orientation.m[1][1], car.orientation.m[2][1]};
}

int WheelsInContact(const Car& car) {
    int n = 0;
    for (const CarWheel& w : car.wheelStates) n += w.contactFlags[0] != 0;
    return n;
}

int BodyPointsInContact(const Car& car) {
    int n = 0;
    for (int i = 0; i < car.PhysicsObject::pointCount; ++i)
        n += car.PhysicsObject::points[i].contactState != 0;
    return n;
}

// Dropped onto the grid, a car comes to rest on its four tyres with its body
// clear of the road; pushed forward in neutral it slows, faster at high speed
// where the air drags it, and runs straight.
TEST_F(TrackCars, ACarSettlesOnFourWheelsAndCoastsWithAeroDrag) {
    Car& car = AddCar("KDN", 0);
    car.controls[CarWordHandbrake] = 65535; // the grid slopes a little: the handbrake holds the car
    Step(300);
    EXPECT_EQ(WheelsInContact(car), 4);
    EXPECT_EQ(BodyPointsInContact(car), 0);
    EXPECT_LT(car.speed, 0.3f);
    float z = float(car.position.z) / 65536;
    Step(100);
    EXPECT_NEAR(float(car.position.z) / 65536, z, 0.01f);
    car.controls[CarWordHandbrake] = 0;

    auto deceleration = [&](float v) {
        car.velocity = Forward(car) * v;
        for (CarWheel& w : car.wheelStates) w.angularSpeed = v / car.axles[w.axleIndex].tyre.radius;
        Step(20);
        float before = car.speed;
        Step(50);
        return (before - car.speed) / 0.5f;
    };
    float fast = deceleration(40);
    // The air's drag along the car at about 40 m/s: the car's drag value × v².
    float v2 = car.speed * car.speed;
    float drag = -Dot(car.aeroForce, Forward(car));
    EXPECT_NEAR(drag, car.aeroDrag * v2, car.aeroDrag * v2 * 0.1f);
    float slow = deceleration(10);
    EXPECT_GT(fast, 0);
    EXPECT_GT(slow, 0);
    EXPECT_GT(fast - slow, car.aeroDrag * (40 * 40 - 10 * 10) / car.mass * 0.5f);
}

// A race car (its class has no idle speed) pulls away from the grid under
// full throttle with the automatic gearbox and clutch.
TEST_F(TrackCars, ARaceCarLeavesTheGrid) {
    Car& car = AddCar("PEK", 0);
    car.helpWords[HelpAutoShift] = 1;
    car.helpWords[HelpAutoClutch] = 1;
    EngineStart(car.engine);
    Step(110);
    for (int step = 0; step < 300; ++step) {
        car.controls[CarWordThrottle] = 65535;
        car.controls[CarWordShiftUp] = step < 10 ? 1 : 0; // into first gear
        Step(1);
    }
    EXPECT_GT(car.engine.speed, 100);
    EXPECT_GT(car.speed, 8);
}

// With the automatic gearbox and clutch a car braked hard to a standstill
// keeps its engine turning, and the throttle alone takes it away again: a
// road car (idling) and a race car (no idle speed).
TEST_F(TrackCars, AnAutomaticCarBrakedToAStandstillKeepsItsEngine) {
    std::array<Car*, 2> cars = {&AddCar("KDN", 0), &AddCar("PEK", 1)};
    for (Car* car : cars) {
        car->helpWords[HelpAutoShift] = 1;
        car->helpWords[HelpAutoClutch] = 1;
        EngineStart(car->engine);
    }
    Step(110);
    auto drive = [&](int steps, uint16_t throttle, uint16_t brake) {
        for (int step = 0; step < steps; ++step) {
            for (Car* car : cars) {
                car->controls[CarWordThrottle] = throttle;
                car->controls[CarWordBrake] = brake;
                car->controls[CarWordShiftUp] = car->driver.gear == GearNeutral ? 1 : 0;
            }
            Step(1);
        }
    };
    drive(250, 65535, 0);
    for (Car* car : cars) EXPECT_GT(car->speed, 8) << car->carCode;
    drive(500, 0, 65535);
    for (Car* car : cars) {
        EXPECT_LT(car->speed, 0.1f) << car->carCode;
        EXPECT_TRUE(car->engine.running) << car->carCode;
        EXPECT_GE(car->engine.speed, 0.9f * car->engine.idleSpeed) << car->carCode;
    }
    drive(150, 65535, 0);
    for (Car* car : cars) EXPECT_GT(car->speed, 3) << car->carCode;
}

// Stopped below 0.6 m/s, moving again from 1.0 m/s; nothing is decided in
// the first 100 steps after a reset.
TEST(CarStartMoving, StopAndStartHysteresis) {
    Car car;
    struct Case {
        uint8_t stopped;
        float speed;
        uint8_t after;
    } cases[] = {{0, 0.8f, 0}, {1, 0.8f, 1},  {0, 0.59f, 1},
                 {0, 0.6f, 0}, {1, 0.99f, 1}, {1, 1.0f, 0}};
    for (const Case& c : cases) {
        car.startCounter = 100;
        car.stopped = c.stopped;
        car.speed = c.speed;
        EXPECT_EQ(CarCheckStartMoving(car), 1);
        EXPECT_EQ(car.stopped, c.after) << c.stopped << " at " << c.speed;
    }
    car.startCounter = 0;
    car.stopped = 0;
    car.speed = 0;
    for (int i = 0; i < 100; ++i) EXPECT_EQ(CarCheckStartMoving(car), 0);
    EXPECT_EQ(car.stopped, 0);
    EXPECT_EQ(CarCheckStartMoving(car), 1);
    EXPECT_EQ(car.stopped, 1);
}

// A lap or split time shows on the race display for 6 s of car steps.
TEST_F(TrackCars, TheLapTimeShowsForSixSeconds) {
    Car& car = AddCar("KPN", 0);
    PlaceCarOnTrack(car, 0, 1, 1);
    car.progress.splitDisplayCountdown = 6000;
    Step(599);
    EXPECT_EQ(car.progress.splitDisplayCountdown, 10);
    Step(2);
    EXPECT_EQ(car.progress.splitDisplayCountdown, 0);
}

// A driverless car takes one 10 ms sub-step; without a car state for more than 150 steps it turns
// into a ghost that drifts at its last velocity; a frozen one does nothing.
TEST_F(TrackCars, GhostAndSingleStepPaths) {
    Car& car = AddCar("KPN", 0);
    CarSetDriverless(car);
    PlaceCarOnTrack(car, 0, 1, 1);
    ASSERT_EQ(car.singleStep, 1);
    // Kept alive by car states, it settles on its four wheels in single steps.
    for (int i = 0; i < 500; ++i) {
        car.lastStateStep = car.stepCounter;
        Step(1);
    }
    EXPECT_EQ(WheelsInContact(car), 4);
    EXPECT_EQ(BodyPointsInContact(car), 0);
    EXPECT_LT(std::fabs(car.velocity.z), 0.02f);
    for (const CarWheel& w : car.wheelStates)
        EXPECT_GT(w.load, 0.1f * car.mass * 9.81f); // a tenth of the weight at least

    car.lastStateStep = car.stepCounter;
    Step(151); // the last of them 150 steps after the state
    EXPECT_EQ(car.solid, 1);

    car.velocity = {0, 2, 0};
    Step(1);
    EXPECT_EQ(car.solid, 0);
    EXPECT_EQ(car.ghostState, 1);
    FixedVector before = car.position;
    CarStep(car, 0.01f, -9.81f);
    EXPECT_EQ(car.position.y - before.y, ToFixed(0.02f));
    EXPECT_EQ(car.position.x, before.x);

    car.ghostState = -1;
    before = car.position;
    CarStep(car, 0.01f, -9.81f);
    EXPECT_EQ(car.position.y, before.y);
}

// A scripted drive of 60 s: away in first, through the gears, braking and
// steering (along the pit wall on the straight's pavement); two runs end in
// the same state.
uint64_t ScriptedDrive(TrackCars& fixture, Car& car, int seconds) {
    car.helpWords[HelpAutoShift] = 1;
    car.helpWords[HelpAutoClutch] = 1;
    EngineStart(car.engine);
    uint64_t h = 0;
    for (int step = 0; step < seconds * 100; ++step) {
        int t = step % 2000;
        car.controls[CarWordThrottle] = t < 1200 ? 65535 : 0;
        car.controls[CarWordShiftUp] = step >= 110 && step < 120 ? 1 : 0; // into first gear
        car.controls[CarWordBrake] = t >= 1300 && t < 1600 ? 40000 : 0;
        car.controls[CarWordSteer] = uint16_t(32768 + (t > 600 && t < 900 ? 3000 : 0));
        fixture.Step(1);
        if (step % 500 == 0) h = HashBytes(h, &car.position, sizeof car.position);
    }
    return HashBytes(h, nullptr, 0) ^ CarStateHash(car);
}

TEST_F(TrackCars, AScriptedDriveEndsInTheSameStateEveryRun) {
    Car& first = AddCar("YK4", 0);
    uint64_t a = ScriptedDrive(*this, first, 60);
    EXPECT_GT(first.odometer, 1);
    TearDown();
    SetUp();
    Car& second = AddCar("YK4", 0);
    uint64_t b = ScriptedDrive(*this, second, 60);
    EXPECT_EQ(a, b);
    // The same in the optimised build and the sanitizer build: every machine
    // of a race must reach these bits.
    EXPECT_EQ(a, 0x203dec92dd61537eull) << std::hex << a;
}

// The reset at a race start: a driverless car's ghost state is frozen, a
// driven one's normal; bent suspensions, broken wheels and worn tyres are
// repaired and the engine is whole again.
TEST_F(TrackCars, ResetStateRepairsTheCarAndSetsItsGhostState) {
    Car& car = AddCar("YK4", 0);
    CarWheel& bent = car.wheelStates[0];
    bent.suspensionBend = 0.005f;
    bent.suspensionState = 2;
    bent.lowerArmBend = 0.01f;
    bent.deflated = 1;
    for (TreadRib& r : bent.tread[0].ribs) r.thickness *= 0.5f;
    car.wheels[1].state = 3;
    car.wheelStates[1].springRate = 0;
    car.engine.health = 0.3f;
    car.ghostState = 1;
    CarResetState(car);
    EXPECT_EQ(car.ghostState, 0);
    EXPECT_EQ(car.drivingState, 2);
    EXPECT_EQ(bent.suspensionBend, 0);
    EXPECT_EQ(bent.suspensionState, 0);
    EXPECT_EQ(bent.lowerArmBend, 0);
    EXPECT_EQ(bent.deflated, 0);
    EXPECT_FLOAT_EQ(bent.tread[0].ribs[1].thickness, car.axles[0].tyre.radius * 0.03f);
    EXPECT_EQ(car.wheels[1].state, 0);
    EXPECT_EQ(car.wheelStates[1].springRate, car.setup.axles[0].spring);
    EXPECT_EQ(car.engine.health, 1);
    CarSetDriverless(car);
    CarResetState(car);
    EXPECT_EQ(car.ghostState, -1);
    EXPECT_EQ(car.drivingState, 0);
}

// While steps are replayed to catch a car up, the one catch-up flag keeps the
// car's step to the motion: no tyre heat, no slipstream left for the others,
// no work after the step.
TEST_F(TrackCars, TheCatchUpFlagKeepsTheStepToTheMotion) {
    Car& car = AddCar("KDN", 0);
    Step(50);
    car.velocity = Forward(car) * 20;
    for (CarWheel& w : car.wheelStates) w.angularSpeed = 20 / car.axles[w.axleIndex].tyre.radius;
    car.speed = 0;
    car.farLimit = -1;
    float heat = car.wheelStates[2].tread[0].ribs[1].coreHeat;
    PhysicsCatchUp = true;
    car.PrepareStep(0.01f);
    car.Step(0.01f, -9.81f);
    PhysicsCatchUp = false;
    EXPECT_EQ(car.farLimit, -1) << "no slipstream source values";
    EXPECT_EQ(car.speed, 0) << "no post-step work";
    float after = 0;
    for (const TreadSegment& t : car.wheelStates[2].tread) after += t.ribs[1].coreHeat;
    EXPECT_EQ(car.wheelStates[2].tread[0].ribs[1].coreHeat, heat);
    EXPECT_GT(after, 0);
}

// The level ground as one shape that records the segment tests of a
// collision pass.
struct SegmentTest {
    FixedVector p, d;
    int* bump;
};
struct RecordingTrack : PlaneTrack {
    mutable std::vector<SegmentTest> tests;
    void ShapeSegmentTest(const TrackObject*, const FixedVector& p, const FixedVector& d,
                          ContactHit&, int* bump) const override {
        tests.push_back({p, d, bump});
    }
};

// Each wheel's contact probe carries its bump state into the surface's test,
// its probe counter running down by the distance the car moved (never below
// 0). A single-step car standing upright within the road's lateral bands 1..6
// tests its body only at an end whose wheels are in trouble, and its side
// probes not at all when none is.
TEST(CarContactTest, ProbeCountersAndTheSingleStepRoadBand) {
    DefaultCarData data;
    ASSERT_TRUE(data.Enter());
    RecordingTrack track;
    CurrentPhysicsScene = PhysicsScene{};
    CurrentPhysicsScene.track = &track;
    CarPtr owned(CreateCarFromFile("KDN"));
    ASSERT_TRUE(owned);
    Car& car = *owned;
    car.PrepareStep(0.01f);
    auto pass = [&]() {
        track.tests.clear();
        car.CollideShape(PlaneTrack::Shape(), 1, 1, 1);
        int body = 0, contact = 0, side = 0;
        for (const SegmentTest& t : track.tests) {
            bool probe = false;
            for (int i = 0; i < int(car.wheelStates.size()); ++i) {
                if (t.p == car.probes[i].contactPoint && t.d == car.probes[i].contactDirection) {
                    EXPECT_EQ(t.bump, car.wheelStates[size_t(i)].bump);
                    ++contact, probe = true;
                } else if (t.p == car.probes[i].sidePoint && t.d == car.probes[i].sideDirection) {
                    EXPECT_EQ(t.bump, nullptr);
                    ++side, probe = true;
                }
            }
            if (!probe) ++body;
        }
        return std::array<int, 3>{body, contact, side};
    };
    for (CarWheel& w : car.wheelStates) w.bump[1] = 65536;
    car.wheelStates[1].bump[1] = 1000;
    car.distanceMoved = 20000;
    std::array<int, 3> full = pass();
    EXPECT_GT(full[0], 0);
    EXPECT_EQ(full[1], 4);
    EXPECT_EQ(full[2], 4);
    EXPECT_EQ(car.wheelStates[0].bump[1], 65536 - 20000);
    EXPECT_EQ(car.wheelStates[1].bump[1], 0);

    car.singleStep = 1;
    car.roadBand = 3;
    std::array<int, 3> quiet = pass();
    EXPECT_EQ(quiet[0], 0);
    EXPECT_EQ(quiet[1], 4);
    EXPECT_EQ(quiet[2], 0);
    // A front wheel beyond its travel: the front end of the body is tested.
    CarWheel& front = car.wheelStates[size_t(car.axles[1].wheel[0])];
    front.compression = front.travelLimit + 0.01f;
    std::array<int, 3> frontEnd = pass();
    EXPECT_GT(frontEnd[0], 0);
    EXPECT_LT(frontEnd[0], full[0]);
    EXPECT_EQ(frontEnd[2], 4);
    // At the road's edge (band 0) the whole body is tested again.
    car.roadBand = 0;
    EXPECT_EQ(pass()[0], full[0]);
    CurrentPhysicsScene = PhysicsScene{};
    data.Leave();
}

} // namespace

// A car moved by another computer's states stays solid 150 steps after its
// last state and turns into a non-solid ghost at 151.
TEST(CarGhostTest, NoStateForMoreThan150StepsMakesAGhost) {
    Car car;
    car.driverless = 1;
    car.solid = 1;
    car.lastStateStep = 1000;
    car.stepCounter = 1150;
    RemoteCarStep(car);
    EXPECT_EQ(car.solid, 1);
    EXPECT_EQ(car.ghostState, 0);
    car.stepCounter = 1151;
    RemoteCarStep(car);
    EXPECT_EQ(car.solid, 0);
    EXPECT_EQ(car.ghostState, 1);
    EXPECT_FLOAT_EQ(car.ghostSeconds, 1.51f);
}
