// Position packets on a car driven elsewhere: the controls and the pose it
// carries, the steps it replays at once, the ghost it makes when too old,
// and the values from another machine that are refused or clamped.
#include "vehicle/car_position_packet.h"

#include "core/base/packet.h"
#include "default_car_data.h"
#include "track_car_fixture.h"
#include "vehicle/car.h"
#include "vehicle/physics_track.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

struct Packet {
    uint8_t bytes[CarPositionPacketSize] = {};
};

// A car at (x, y, 0.3 m) heading north, moving at `speed` along y.
Packet MakePacket(float x, float y, float speed, float spin = 0) {
    Packet p;
    PacketWriter out(p.bytes, sizeof p.bytes);
    out.U16(0);
    out.U8(1);
    out.U8(0);
    out.U16(0x8000);
    out.U8(128); // throttle
    out.U8(0);   // brake
    out.U8(3);   // gear
    out.U8(0);
    out.U8(4 | (3 << 4)); // engine running, clutch fully down
    out.U8(0);
    out.S32(ToFixed(x)), out.S32(ToFixed(y)), out.S32(ToFixed(0.3f));
    out.S16(32767), out.S16(0), out.S16(0); // right
    out.S16(0), out.S16(32767), out.S16(0); // forward
    out.F32(speed);
    out.U32(511u << 12); // along y
    out.F32(spin);
    out.U32(511u << 2); // about z
    out.U16(0), out.U16(0);
    for (int i = 0; i < 4; ++i) out.S16(1000);
    for (int i = 0; i < 4; ++i) out.U8(128);
    return p;
}

class PositionPacketTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(data.Enter());
        CurrentPhysicsScene = PhysicsScene{};
        car.reset(CreateCarFromFile("KDN"));
        ASSERT_TRUE(car);
        car->driverless = 1;
        car->stepCounter = 5000;
    }
    void TearDown() override {
        car.reset();
        data.Leave();
    }
    DefaultCarData data;
    CarPtr car;
};

// The controls and the pose arrive; a packet 100 steps old is replayed (the
// car moves on by about 100 steps of its speed), one 101 steps old makes a
// ghost that is not replayed.
TEST_F(PositionPacketTest, AHundredStepsAreReplayedAndOlderMakesAGhost) {
    Packet p = MakePacket(10, 20, 10);
    ASSERT_TRUE(CarApplyPositionPacket(*car, p.bytes, sizeof p.bytes, 0, -9.81f));
    EXPECT_EQ(car->controls[CarWordClutch], 65535);
    EXPECT_EQ(car->driver.gear, 3);
    EXPECT_NEAR(car->velocity.y, 10, 1e-4);
    EXPECT_EQ(car->position.y, ToFixed(20.0f));
    EXPECT_EQ(car->solid, 1);

    ASSERT_TRUE(CarApplyPositionPacket(*car, p.bytes, sizeof p.bytes, 100, -9.81f));
    EXPECT_EQ(car->ghostState, 0);
    EXPECT_GT(FixedToFloat(car->position.y), 20 + 5) << "replayed";

    ASSERT_TRUE(CarApplyPositionPacket(*car, p.bytes, sizeof p.bytes, 101, -9.81f));
    EXPECT_EQ(car->ghostState, 1);
    EXPECT_EQ(car->solid, 0);
    EXPECT_EQ(car->position.y, ToFixed(20.0f)) << "not replayed";
    EXPECT_FLOAT_EQ(car->ghostSeconds, 1.01f);
}

// A car standing where a packet of a standing car puts it (within 1/16 m)
// keeps its pose and wheels, and an old packet replays no steps on it; a
// packet that moves it does.
TEST_F(PositionPacketTest, OnlyAPacketThatMovesTheCarIsReplayed) {
    Packet still = MakePacket(10, 20, 0);
    ASSERT_TRUE(CarApplyPositionPacket(*car, still.bytes, sizeof still.bytes, 0, -9.81f));
    car->position.x += 1000; // about 1.5 cm off the packet's place
    car->wheelStates[0].angularSpeed = 7;
    const FixedVector standing = car->position;
    EXPECT_TRUE(CarApplyPositionPacket(*car, still.bytes, sizeof still.bytes, 50, -9.81f));
    EXPECT_EQ(car->position.x, standing.x);
    EXPECT_EQ(car->position.z, standing.z) << "no steps replayed";
    EXPECT_EQ(car->wheelStates[0].angularSpeed, 7);
    EXPECT_EQ(car->driver.gear, 3) << "the controls are taken all the same";

    Packet moved = MakePacket(12, 20, 0);
    EXPECT_TRUE(CarApplyPositionPacket(*car, moved.bytes, sizeof moved.bytes, 50, -9.81f));
    EXPECT_NE(car->position.z, ToFixed(0.3f)) << "replayed: it fell for 50 steps";
}

// Values a car cannot have: a speed that is not a number leaves the pose
// alone; a huge speed and spin are clamped; a short packet is refused.
TEST_F(PositionPacketTest, ValuesFromAnotherMachineAreChecked) {
    car->position = {0, 0, 0};
    Packet bad = MakePacket(50, 50, std::numeric_limits<float>::quiet_NaN());
    EXPECT_FALSE(CarApplyPositionPacket(*car, bad.bytes, sizeof bad.bytes, 0, -9.81f));
    EXPECT_EQ(car->position.x, 0);
    EXPECT_TRUE(std::isfinite(car->velocity.y));

    Packet fast = MakePacket(50, 50, 1e30f, 1e30f);
    EXPECT_TRUE(CarApplyPositionPacket(*car, fast.bytes, sizeof fast.bytes, 0, -9.81f));
    EXPECT_LE(car->speed, MaxPacketSpeed);
    EXPECT_LE(Length(car->angularVelocity), MaxPacketSpin * 1.001f);

    EXPECT_FALSE(CarApplyPositionPacket(*car, fast.bytes, CarPositionPacketSize - 1, 0, -9.81f));
}

} // namespace

namespace {

// How much physics a car from another computer gets: a seek makes it a
// light ghost; the dedicated host keeps every car whole; with the speedup
// option a car far from any driven car and not watched is not solid, one
// near a driven car is; only the viewed car (or any car when none is
// viewed) gets the full steps.
TEST_F(PositionPacketTest, RemoteCarsGetPhysicsByNearnessAndView) {
    CarPtr own(CreateCarFromFile("KDN"));
    ASSERT_TRUE(own);
    Car* driven = own.get();
    driven->driverless = 0;
    CarPtr& remote = car;
    remote->radius = driven->radius = 2;
    const Car* cars[] = {driven, remote.get()};
    struct Case {
        const char* name;
        bool fast, dedicated, speedup;
        int viewMode;
        float apart; ///< m between the two cars
        bool viewRemote;
        uint8_t drawn; ///< drawn within the draw distance since its last state
        int solid, single;
        uint8_t drawnAfter;
    } cases[] = {
        {"seek", true, false, true, 0, 5, true, 1, 0, 1, 0},
        {"dedicated host", false, true, true, 0, 500, false, 0, 1, 0, 0},
        {"no speedup", false, false, false, 0, 500, false, 0, 1, 1, 0},
        {"far and unwatched", false, false, true, 0, 500, false, 0, 0, 1, 0},
        {"far, drawn since its last state", false, false, true, 0, 500, false, 1, 1, 1, 0},
        {"near a driven car", false, false, true, 0, 7, false, 0, 1, 1, 0},
        {"seen from outside", false, false, true, 1, 500, false, 0, 1, 1, 0},
        {"the viewed car", false, false, true, 0, 500, true, 0, 1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        remote->position = {driven->position.x + ToFixed(c.apart), driven->position.y,
                            driven->position.z};
        remote->withinDrawDistance = c.drawn;
        RemotePhysicsView view;
        view.fastMode = c.fast;
        view.dedicatedHost = c.dedicated;
        view.speedup = c.speedup;
        view.viewMode = c.viewMode;
        view.viewed = c.viewRemote ? remote.get() : driven;
        view.cars = cars;
        view.carCount = 2;
        CarDecideRemotePhysics(*remote, view);
        EXPECT_EQ(remote->solid, c.solid);
        EXPECT_EQ(remote->singleStep, c.single);
        EXPECT_EQ(remote->withinDrawDistance, c.drawnAfter);
    }
}

// A preview car steps in real time: 10 ms steps until it is level with the
// clock (35 ms take four, the next 5 ms none), never more than 100 ms
// behind, nothing while paused.
TEST_F(PositionPacketTest, APreviewCarStepsInRealTime) {
    struct Case {
        uint32_t frameMs;
        bool paused;
        uint32_t steps;
    } cases[] = {{35, false, 4}, {5, false, 0}, {1000, false, 10}, {500, true, 0}};
    for (const Case& c : cases) {
        uint32_t before = car->stepCounter;
        CarCatchUp(*car, c.frameMs, c.paused, -9.81f);
        EXPECT_EQ(car->stepCounter - before, c.steps) << c.frameMs;
    }
}

} // namespace
