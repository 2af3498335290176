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
