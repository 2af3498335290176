/*
 * Sends car condition and reset requests through their packets and checks the rules for where a
 * car may be reset. BuildCarStatePacket packs one car's fuel, damage and tyre state, and
 * ApplyCarStatePacket unpacks them into another, driverless car, where they must agree within the
 * precision of a byte. PacketCar supplies cars that look as if a setup had been applied, while the
 * reset test places cars from the TrackCars fixture on a path and changes one of them step by
 * step.
 */
#include "track_car_fixture.h"

#include "vehicle/car_state_packet.h"

#include <cmath>
#include <cstring>

namespace {

// A four-wheeled car with tyre values, as the setup leaves them.
struct PacketCar {
    Car car;
    // Receivers need driverless set, because ApplyCarStatePacket refuses other cars. The axles'
    // tyre values are filled in first, since InitTyreTemperatures is handed them for the wheels.
    PacketCar(int wheels = 4, bool driverless = true) {
        car.tankCapacity = 60;
        car.driverless = driverless;
        for (CarAxle& a : car.axles) {
            a.tyre.radius = 0.3f;
            a.tyre.treadMassFactor = 0.1f;
            a.tyre.sidewallMassFactor = 0.1f;
            a.tyre.rimVolumeFactor = 0.0004f;
            a.tyre.lowerArmLength = 0.3f;
            a.tyre.upperArmLength = 0.3f;
        }
        for (int i = 0; i < wheels; ++i) {
            CarWheelSetup w;
            w.axle = i / 2;
            w.spring = 30000;
            w.bump = 2000;
            w.rebound = 3000;
            car.wheels.push_back(w);
            CarWheel s;
            InitWheel(s);
            s.axleIndex = w.axle;
            s.springRate = 30000;
            s.gasMass = 0.02f;
            InitTyreTemperatures(s, car.axles[w.axle].tyre, driverless);
            car.wheelStates.push_back(s);
        }
    }
};

// What a sender's car looks like on the receiving car.
TEST(CarStatePacket, ConditionTravelsAndTwoWheelsLeaveTheirOtherBlocksZero) {
    PacketCar sender(2, false);
    sender.car.engine.health = 0.5f;
    sender.car.fuel = 30;
    CarWheel& w = sender.car.wheelStates[1];
    w.suspensionState = 1;
    w.suspensionBend = 0.0045f; // half the limit of 3 % of the radius
    w.steeringState = 1;
    w.steeringDamageAngle = -0.1f;
    w.temperatureBytes[TempGas] = 30;
    w.treadBytes[2] = 4;
    uint8_t packet[CarStatePacketSize];
    BuildCarStatePacket(sender.car, packet, 7);
    EXPECT_EQ(packet[0], 2);
    EXPECT_EQ(packet[1], 7);
    // An engine health of 0.5 and a tank with 30 of 60 both come to 255 / 2 = 127.5, which is
    // rounded to 128.
    EXPECT_EQ(packet[2], 128);
    EXPECT_EQ(packet[4], 128);
    // The wheel blocks start at byte 8 and take 12 bytes each, so bytes 32 to 55 belong to the
    // third and fourth wheel, which this sender lacks.
    for (int i = 32; i < 56; ++i) EXPECT_EQ(packet[i], 0) << i;

    PacketCar receiver;
    ASSERT_TRUE(ApplyCarStatePacket(receiver.car, packet, CarStatePacketSize));
    const CarWheel& r = receiver.car.wheelStates[1];
    EXPECT_NEAR(receiver.car.fuel, 30, 0.2f);
    EXPECT_EQ(r.suspensionState, 1);
    EXPECT_NEAR(r.suspensionBend, 0.0045f, 0.0001f);
    EXPECT_EQ(r.steeringState, 1);
    EXPECT_NEAR(r.steeringDamageAngle, -0.1f, 0.003f);
    EXPECT_EQ(r.temperatureBytes[TempGas], 30);
    EXPECT_EQ(r.treadBytes[2], 4);
    // A tread byte of 4 gives 0.009 * 0.7 = 0.0063. At 7 the same formula gives the whole 0.009.
    EXPECT_NEAR(r.tread[0].ribs[2].thickness, 0.009f * (0.3f + 0.4f), 1e-6f);
}

// Checks before anything is applied; small temperature changes are ignored.
TEST(CarStatePacket, RefusalsAndTemperatureSteps) {
    PacketCar sender(4, false), receiver;
    uint8_t packet[CarStatePacketSize];
    BuildCarStatePacket(sender.car, packet, 1);

    PacketCar driven(4, false);
    EXPECT_FALSE(ApplyCarStatePacket(driven.car, packet, CarStatePacketSize));
    EXPECT_FALSE(ApplyCarStatePacket(receiver.car, packet, CarStatePacketSize - 1));
    packet[0] = 3;
    EXPECT_FALSE(ApplyCarStatePacket(receiver.car, packet, CarStatePacketSize));

    float gas = receiver.car.wheelStates[0].gasHeat;
    uint8_t stored = receiver.car.wheelStates[0].temperatureBytes[TempGas];
    // A step of 1 is ignored and must not be stored either: if it were, the next value, stored +
    // 2, would be only 1 away and be ignored too. Building the packet anew also replaces the wheel
    // count of 3 written above.
    for (int change : {1, 2}) {
        sender.car.wheelStates[0].temperatureBytes[TempGas] = uint8_t(stored + change);
        BuildCarStatePacket(sender.car, packet, 1);
        ASSERT_TRUE(ApplyCarStatePacket(receiver.car, packet, CarStatePacketSize));
        if (change == 1)
            EXPECT_EQ(receiver.car.wheelStates[0].gasHeat, gas);
        else
            EXPECT_GT(receiver.car.wheelStates[0].gasHeat, gas);
    }
}

// 255 breaks the wheel off once; 0 later gives its suspension back; a toe of
// ±127 is the extreme state, 126 the ordinary one.
TEST(CarStatePacket, BrokenWheelsAndToeStates) {
    PacketCar receiver;
    CarWheel& w = receiver.car.wheelStates[0];
    uint8_t packet[CarStatePacketSize] = {2};
    auto apply = [&](uint8_t suspension, int8_t toe) {
        // Bytes 8 and 11 are the suspension and the toe of the first wheel. The signed toe travels
        // as its bit pattern, so -127 is sent as 129.
        packet[8] = suspension;
        packet[11] = uint8_t(toe);
        ASSERT_TRUE(ApplyCarStatePacket(receiver.car, packet, CarStatePacketSize));
    };
    apply(255, 0);
    EXPECT_EQ(w.suspensionState, 3);
    EXPECT_EQ(w.springRate, 0);
    apply(255, 0);
    EXPECT_EQ(w.suspensionState, 3);
    apply(0, 0);
    EXPECT_EQ(w.suspensionState, 0);
    EXPECT_EQ(w.springRate, 30000);
    // PacketCar puts 3000 in the wheel's definition and not in the simulated wheel, so this shows
    // that the repair takes its rates from the definition.
    EXPECT_EQ(w.reboundRate, 3000);
    struct {
        int8_t toe;
        uint8_t state;
    } toes[] = {{-127, 3}, {-126, 1}, {127, 3}, {0, 0}};
    for (auto t : toes) {
        apply(0, t.toe);
        EXPECT_EQ(w.steeringState, t.state) << int(t.toe);
    }
}

TEST(CarResetRequest, PacketRoundTripAndBadValuesRefused) {
    CarResetRequest request;
    request.offRoad = 1;
    request.node = 42;
    request.lateral = -3.5f;
    request.position = {65536 * 10, -65536 * 4, 65536};
    uint8_t packet[CarResetRequestSize] = {ImmediateCarResetRequest};
    BuildResetRequestPacket(request, 9, packet);
    CarResetRequest read;
    uint8_t player = 0;
    ASSERT_TRUE(ReadResetRequestPacket(packet, CarResetRequestSize, read, player));
    EXPECT_EQ(player, 9);
    EXPECT_EQ(read.node, 42);
    EXPECT_EQ(read.lateral, -3.5f);
    EXPECT_EQ(read.position.y, -65536 * 4);
    EXPECT_FALSE(ReadResetRequestPacket(packet, CarResetRequestSize - 1, read, player));
    // A NaN in the float at byte 8 must be refused even though the length is right.
    float nan = std::nanf("");
    std::memcpy(packet + 8, &nan, 4);
    EXPECT_FALSE(ReadResetRequestPacket(packet, CarResetRequestSize, read, player));
}

// A reset is refused off the path, near another car and near the place
// another car was just reset to; an off-road request lands on the road.
TEST_F(TrackCars, ResetPositionTest) {
    Car& own = AddCar("KPN", 0);
    Car& other = AddCar("KDN", 1);
    const Car* all[] = {&own, &other};
    ASSERT_NE(world->pathWithNodes, nullptr);
    const TrackPath& path = *world->pathWithNodes;
    ASSERT_GT(path.nodes.size(), 40u);
    CarResetRequest request;
    // The node count is one past the last valid index, so this request lies off the path and gets
    // verdict 4.
    request.node = int(path.nodes.size());
    EXPECT_EQ(CheckResetPosition(own, request, all, 2, false), 4);

    request = {};
    request.node = 30;
    request.offRoad = 1;
    request.lateral = 50;
    EXPECT_EQ(CheckResetPosition(own, request, all, 2, false), 0);
    EXPECT_EQ(request.adjusted, 1);
    EXPECT_LE(request.lateral, std::max(path.nodes[30].roadRight, path.nodes[31].roadRight));

    // The check has written the corrected place into request. near starts from that accepted
    // place, so the verdicts below come from what is changed on the other car.
    CarResetRequest near = request;
    other.position = request.position;
    EXPECT_EQ(CheckResetPosition(own, near, all, 2, false), 1);
    // Moving the other car 40 units away ends verdict 1, so the refusal with 2 comes from its
    // stored reset place alone.
    other.position.x += 40 * 65536;
    other.recentlyReset = 1;
    other.resetPosition = request.position;
    EXPECT_EQ(CheckResetPosition(own, near, all, 2, false), 2);

    // With the race's flags on, a car faster than its moving threshold 1 to
    // 30 nodes behind the place would be shown a yellow flag.
    other.recentlyReset = 0;
    other.follower.path = &path;
    other.progress.movingThreshold = 1;
    const int nodes = int(path.nodes.size());
    struct {
        int behind;
        float speed;
        bool flags;
        int verdict;
    } cases[] = {{25, 5, true, 3}, {25, 5, false, 0}, {30, 5, true, 3},
                 {31, 5, true, 0}, {0, 5, true, 0},   {25, 0.5f, true, 0}};
    for (auto c : cases) {
        other.speed = c.speed;
        // Adding the node count before taking the remainder keeps the index from going negative:
        // 31 nodes behind node 30 is the last node of the path.
        other.follower.node = (near.node - c.behind + nodes) % nodes;
        CarResetRequest tried = near;
        EXPECT_EQ(CheckResetPosition(own, tried, all, 2, c.flags), c.verdict)
            << c.behind << " nodes behind at " << c.speed << " m/s, flags " << c.flags;
    }
}

} // namespace
