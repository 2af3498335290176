#pragma once
// Position packets: 68-byte snapshots of a car driven on one peer, sent apart
// from the lock step at a rate that rises with how much the driver's inputs
// change.
//
// PositionPacket, 68 bytes, little-endian:
//   0 u16 frame tag (the sender's send target)   2 u8 player id   3 u8 0
//   4 u16 steering word   6 u8 throttle   7 u8 brake
//   8 u8 state A   9 u8 state B   10 u8 state C   11 u8 0
//   12 3 x i32 position, 16.16 fixed point
//   24 3 x s16 first components of the three orientation axes x 32767
//   30 3 x s16 second components of the three axes x 32767
//   36 f32 velocity magnitude (at least 0.01)   40 u32 its packed direction
//   44 f32 angular velocity magnitude            48 u32 its packed direction
//   52 s16 engine value 1   54 s16 engine value 2
//   56 4 x s16 wheel value 1   64 4 x u8 wheel value 2
// Packed direction: each component x 2143289344 / m (m the length, or 0.01
// when not above 0.01) as a signed 32-bit value; bits 22..31 of x, y and z go
// to bits 22..31, 12..21 and 2..11 of the word.

#include <cstdint>

constexpr int kPositionPacketSize = 68;

// What the vehicle gives of one car; the car's step fills it (the vehicle's
// part waits for the car state record).
struct CarSnapshot {
    uint16_t steering;
    uint16_t throttleWord, brakeWord;
    bool engineControl;       ///< the throttle byte comes from engineControlValue
    float engineControlValue; ///< 0..1
    uint8_t stateA1, stateA2; ///< 4 bits each
    bool noLapsDone, stateA3;
    uint8_t modeA4;
    uint16_t lookWord, clutchWord;
    bool flagB1, flagC1, valueC2, valueC3;
    float valueC4; ///< 0..1
    double position[3];
    float axes[3][3]; ///< the three orientation axes
    float velocity[3], angularVelocity[3];
    float engineN1, engineN2, refR1, refR2, refR3;
    int wheelCount; ///< up to 4
    float wheelW1[4], wheelW2[4], wheelW3[4];
};

// Per car, kept by the sender (race lifetime).
struct PositionSender {
    uint32_t lastSendStep;
    int budget; ///< high bits / 256 give steps
    uint8_t last[kPositionPacketSize];
};

// The head of a received position packet: the frame tag and the player id;
// zero for a packet shorter than the head.
struct PositionHead {
    uint16_t frameTag = 0;
    uint8_t playerId = 0;
};
PositionHead ReadPositionHead(const uint8_t* packet, int length);

uint32_t PackDirection(const float v[3], float* magnitude);
void StateBytes(const CarSnapshot& car, uint8_t out[3]);
void EncodePositionPacket(const CarSnapshot& car, uint16_t frameTag, uint8_t playerId,
                          uint8_t out[kPositionPacketSize]);
int PositionInterval(int packetsPerSecond);
// The send decision and encoding for one car at a race step: true with the
// packet in out when it is to be sent; the sender is then updated.
bool BuildPositionIfDue(PositionSender& sender, const CarSnapshot& car, uint32_t raceStep,
                        int packetsPerSecond, uint16_t frameTag, uint8_t playerId,
                        uint8_t out[kPositionPacketSize]);
// The car's step lowers the budget by the input change since the last send.
void LowerPositionBudget(PositionSender& sender, const CarSnapshot& car);
// Freshness of a received packet: age = sendTarget - tag as s16.
enum class PositionSource { GuestUdp, GuestTcp, HostUdp };
bool PositionFresh(uint16_t sendTarget, uint16_t tag, PositionSource source);

// What a stored packet's age means for its car when the race step reaches it:
// up to 100 steps behind, the car runs the missing steps at once; older, it
// is not replayed and drifts as a ghost until newer data arrives.
struct RemoteCarAge {
    int32_t age; ///< race step - tag
    bool ghost;
    int replaySteps;    ///< 0..100
    float secondsSince; ///< age x 0.01; 0 when not behind
};
RemoteCarAge RemoteCarAgeRule(uint32_t raceStep, uint32_t tag);
