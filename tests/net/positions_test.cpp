// Position packets: the 68-byte layout, the packed directions, the send rate
// and the freshness rules.

#include "net/positions.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Widened before shifting, since a top byte of 128 or more shifted by 24 would not fit a signed
// int.
uint32_t U32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
float F32(const uint8_t* p) {
    float f;
    std::memcpy(&f, p, 4);
    return f;
}
// The cast brings back the sign: bytes 00 C0 give 0xC000, which is -16384.
int16_t S16(const uint8_t* p) {
    return int16_t(p[0] | p[1] << 8);
}

// Axes along the world's own and everything else zero, so a test sets just the values it looks at.
CarSnapshot Steady() {
    CarSnapshot c{};
    c.axes[0][0] = c.axes[1][1] = c.axes[2][2] = 1;
    c.wheelCount = 4;
    return c;
}

TEST(PositionPacket, LayoutAndScaling) {
    CarSnapshot c = Steady();
    c.steering = 0x1234;
    c.throttleWord = 0xAB00;
    c.brakeWord = 0x4500;
    c.stateA1 = 3;
    c.stateA2 = 1;
    c.noLapsDone = true;
    c.lookWord = 5;
    c.flagB1 = true;
    c.flagC1 = true;
    c.valueC4 = 1.0f;
    c.position[0] = 1.5;
    c.position[1] = -2.0;
    c.axes[0][1] = -0.5f;
    c.velocity[2] = -20.0f;
    c.engineN1 = 0.5f;
    c.refR1 = 1.0f;
    c.refR3 = 2.0f;
    c.wheelW1[1] = 1.0f;
    c.wheelW2[2] = 1.0f;
    c.wheelW3[2] = 2.0f;
    uint8_t p[68];
    EncodePositionPacket(c, 0xBEEF, 9, p);
    EXPECT_EQ(p[0] | p[1] << 8, 0xBEEF);
    EXPECT_EQ(p[2], 9);
    EXPECT_EQ(p[3] | p[11], 0);
    EXPECT_EQ(p[4] | p[5] << 8, 0x1234);
    EXPECT_EQ(p[6], 0xAB);
    EXPECT_EQ(p[7], 0x45);
    EXPECT_EQ(p[8], 0x53);
    // lookWord 5 together with flagB1 as the top bit, 0x80.
    EXPECT_EQ(p[9], 0x85);
    EXPECT_EQ(p[10], 0xC1);
    // Positions are fixed point with 16 fraction bits: 1.5 x 65536 is 0x18000.
    EXPECT_EQ(U32(p + 12), 0x18000u);
    EXPECT_EQ(U32(p + 16), uint32_t(-0x20000));
    EXPECT_EQ(S16(p + 24), 32767);
    EXPECT_EQ(S16(p + 30), -16384); // round(-0.5 x 32767) away from zero
    EXPECT_FLOAT_EQ(F32(p + 36), 20.0f);
    // The velocity points along -z. Its part is ten bits wide from bit 2 and holds 513, which is
    // -511 as a signed ten-bit number, so the word is 0x804.
    EXPECT_EQ(U32(p + 40), ((uint32_t(-2143289344) >> 22) << 2));
    EXPECT_EQ(uint16_t(S16(p + 52)), 32768); // 0.5 x 65535 rounded
    EXPECT_EQ(S16(p + 58), 16384);
    // Half of 255 is 127.5, rounded up.
    EXPECT_EQ(p[66], 128);

    // With engineControl set, byte 6 carries this value instead of the throttle's high byte, and
    // the bit of value 8 in byte 10 tells the receiver so.
    c.engineControl = true;
    c.engineControlValue = 0.5f;
    EncodePositionPacket(c, 0, 0, p);
    EXPECT_EQ(p[6], 128);
    EXPECT_EQ(p[10] & 8, 8);
}

TEST(PositionPacket, ZeroVelocityPacksAsWordZeroAndMagnitudeOneHundredth) {
    // Speeds below 0.01 are raised to it, so the magnitude is never zero.
    float zero[3] = {0, 0, 0}, tiny[3] = {0.001f, 0, 0}, m;
    EXPECT_EQ(PackDirection(zero, &m), 0u);
    EXPECT_FLOAT_EQ(m, 0.01f);
    PackDirection(tiny, &m);
    EXPECT_FLOAT_EQ(m, 0.01f);
}

TEST(PositionPacket, SendRate) {
    struct {
        // The interval is 100 divided by the rate, rounded down, with rates held between 3 and 12:
        // 7 gives 14, 1 counts as 3 and 20 as 12.
        int perSecond, interval;
    } rates[] = {{3, 33}, {5, 20}, {7, 14}, {12, 8}, {1, 33}, {20, 8}};
    for (auto r : rates) EXPECT_EQ(PositionInterval(r.perSecond), r.interval) << r.perSecond;

    // Inputs that never change: every 128 steps after the first.
    PositionSender s{};
    CarSnapshot c = Steady();
    uint8_t p[68];
    std::vector<uint32_t> sent;
    for (uint32_t step = 100; step < 500; ++step) {
        LowerPositionBudget(s, c);
        if (BuildPositionIfDue(s, c, step, 5, uint16_t(step), 1, p)) sent.push_back(step);
    }
    EXPECT_EQ(sent, (std::vector<uint32_t>{100, 228, 356, 484}));

    // A state byte change (a gear) sends at the next interval; a steering
    // move lowers the budget by an eighth of its size.
    c.stateA1 = 2;
    // The last packet went at step 484 and rate 5 means 20 steps, so 19 is one too early.
    EXPECT_FALSE(BuildPositionIfDue(s, c, 484 + 19, 5, 0, 1, p));
    EXPECT_TRUE(BuildPositionIfDue(s, c, 484 + 20, 5, 0, 1, p));
    c.steering = 0x8000;
    LowerPositionBudget(s, c);
    // The steering moved by 0x8000, an eighth of which is 0x1000, taken from a full budget of
    // 0x8000. The wait shrinks in proportion: 0x7000 / 0x8000 x 128 is 112 steps.
    EXPECT_EQ(s.budget, 0x7000);
    EXPECT_FALSE(BuildPositionIfDue(s, c, 504 + 111, 5, 0, 1, p));
    EXPECT_TRUE(BuildPositionIfDue(s, c, 504 + 112, 5, 0, 1, p));
}

TEST(PositionPacket, Freshness) {
    // A tag may lag by up to 99 from a guest and 49 from the host over UDP. A tag ahead of the
    // target passes over UDP but not over TCP. Tags wrap at 16 bits, so 65500 is 41 behind 5 and
    // still fresh.
    struct {
        uint16_t target, tag;
        PositionSource source;
        bool fresh;
    } cases[] = {
        {200, 101, PositionSource::GuestUdp, true}, {200, 100, PositionSource::GuestUdp, false},
        {200, 210, PositionSource::GuestUdp, true}, {200, 210, PositionSource::GuestTcp, false},
        {200, 101, PositionSource::GuestTcp, true}, {200, 151, PositionSource::HostUdp, true},
        {200, 150, PositionSource::HostUdp, false}, {5, 65500, PositionSource::GuestTcp, true},
        {200, 200, PositionSource::GuestTcp, true},
    };
    for (auto c : cases)
        EXPECT_EQ(PositionFresh(c.target, c.tag, c.source), c.fresh) << c.target << " " << c.tag;
}

} // namespace
