#pragma once
// A car driven on another computer takes the position packets its owner
// sends (68 bytes; the sender's layout is net/positions.h's): controls,
// gear, lights and engine speed always; pose, motion and wheels only when
// the car has moved from the packet's place or either is moving. A packet
// older than the current step that moved the car replays the missing steps
// at once (up to 100); an older one makes the car a ghost that drifts until
// newer data comes.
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

// What decides how much local physics a car moved by another computer gets;
// the caller fills it from the game it runs.
struct RemotePhysicsView {
    bool fastMode = false;      ///< the frame runs its steps fast (a seek)
    bool dedicatedHost = false; ///< no one watches: every car is solid and full
    bool speedup = false;       ///< the multiplayer speedup option
    int viewMode = 0;           ///< the local user's camera (1, 2: from outside)
    const Car* viewed = nullptr;
    bool fullDetail = false;          ///< among the frame's cars drawn in full detail
    const Car* const* cars = nullptr; ///< the race's cars, for the nearness test
    int carCount = 0;
};

// Solid or not, full physics or the single step, for a car whose state is
// fresh: far cars that no one watches cost little, a car near a driven car
// is solid so that they can touch, and so is one drawn within the draw
// distance since its last state (Car::withinDrawDistance, cleared here).
void CarDecideRemotePhysics(Car& car, const RemotePhysicsView& view);

// age: steps between the packet's tag and now. gravity: m/s² (negative).
// view: how much physics the car gets; null: solid with full physics.
// False when the packet is short or its motion was refused.
bool CarApplyPositionPacket(Car& car, const uint8_t* packet, int size, int32_t age, float gravity,
                            const RemotePhysicsView* view = nullptr);

// A preview car in the screens in real time: the frame's milliseconds are
// stepped in 10 ms steps, at most 100 ms behind (a long frame drops the
// rest); nothing while paused.
void CarCatchUp(Car& car, uint32_t frameMs, bool paused, float gravity);
