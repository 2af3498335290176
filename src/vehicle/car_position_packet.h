#pragma once
// A car driven on another computer takes the position packets its owner
// sends (68 bytes; the sender's layout is net/positions.h's): controls,
// gear, lights, engine speed, pose, motion and wheels. A packet older than
// the current step replays the missing steps at once (up to 100); an older
// one makes the car a ghost that drifts until newer data comes.
//
// The packet comes from another machine: its floats are checked before they
// reach the body (a speed or spin that is not a number leaves the pose and
// motion alone; speeds are clamped), and at most four wheels are read.

#include <cstdint>

struct Car;

constexpr int CarPositionPacketSize = 68;
constexpr int MaxReplaySteps = 100;
constexpr float MaxPacketSpeed = 200; ///< m/s
constexpr float MaxPacketSpin = 100;  ///< rad/s

// age: steps between the packet's tag and now. gravity: m/s² (negative).
// False when the packet is short or its motion was refused.
bool CarApplyPositionPacket(Car& car, const uint8_t* packet, int size, int32_t age, float gravity);
