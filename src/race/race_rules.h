#pragma once
// The race rules every car carries through its step: restricted areas and
// route checks, route violations, resets, halted and resting cars, the
// odometer; the pit lane with its speed limit, stops and penalties; and the
// driver's device buttons. Decisions other machines must share (penalties,
// resets, race control) are queued as game packets and take effect when the
// packet comes back through the lock-step stream, offline too.
//
// Everything here runs inside the car step (through CarRace, installed by
// InstallRaceHooks) on the main thread.
//
// Penalty packet (type 66, 4 bytes): u8 66, u8 player id, u8 penalty (0 none,
//   1 drive-through, 2 drive-through due, 3 stop-go, 4 stop-go due, 5 30 s,
//   6 45 s), u8 reason (0 cleared or served, 1 given by an administrator,
//   2 wrong way, 3 false start, 4 speeding in the pit lane, 5 stop too short).
// Time penalty packet (type 50, 4 bytes): u8 50, u8 player id, u8 seconds,
//   u8 reason (as above).
// Car reset packet (type 80, 24 bytes): the reset request's layout
//   (vehicle/car_state_packet.h).
// Pit lane packet (type 77, 4 bytes): u8 77, u8 player id, u8 pit lane fact
//   (0 left, 1 entered, 2 entered with a penalty not yet due, 3 for the
//   drive-through, 4 for the stop-go), u8 0.
// Pit time packet (type 76, 8 bytes): u8 76, u8 player id, u16 0, i32 the
//   stop's length in steps.

#include <cstdint>

struct Car;
struct RaceEntry;
struct PathNode;

constexpr int PenaltyPacketSize = 4;
constexpr int TimePenaltyPacketSize = 4;

enum PenaltyKind : uint8_t {
    PenaltyNone = 0,
    PenaltyDriveThrough = 1,
    PenaltyDriveThroughDue = 2,
    PenaltyStopGo = 3,
    PenaltyStopGoDue = 4,
    Penalty30Seconds = 5,
    Penalty45Seconds = 6,
};

enum PenaltyReason : uint8_t {
    ReasonCleared = 0,
    ReasonAdministrator = 1,
    ReasonWrongRoute = 2,
    ReasonFalseStart = 3,
    ReasonPitSpeeding = 4,
    ReasonStopTooShort = 5,
};

// What a car did wrong on the route (the race control reason too).
constexpr int ViolationWrongRoute = 2;
constexpr int ViolationRestrictedArea = 3;

// Route (route_progress.cpp).
void CarCheckRestrictedAreas(Car& car);
// reason: 2 wrong route, 3 restricted area. A 45-second time penalty for
// the car; online the driver is sent to the spectators as well.
void CarReportRouteViolation(Car& car, int reason);
// The host sends the car's driver to the spectators with the reason.
void CarSendRaceControl(Car& car, int reason);
// A car put back where an open path ends, facing along it.
void CarReturnToPathEnd(Car& car, const PathNode& node);
// The heading (radians, 0 facing +y) of a car at a lateral offset (m) from
// the node: along the node at its centre, turned back towards the road by up
// to a quarter turn at a road limit and half a turn at a side limit.
float PathNodeHeadingAtOffset(const PathNode& node, float offset);
bool CarAnyWheelOffRoad(const Car& car);
bool CarWheelsOnRoad(const Car& car);

// Resets, halts and rest (car_rules.cpp).
void CarHandleHalt(Car& car);
// byUser: the driver's key (refusals are shown); 0 an automatic reset.
void CarRequestReset(Car& car, int byUser);
bool CarIsAtRest(Car& car);
void CarClearMotion(Car& car);
void CarStopUnattendedEngine(Car& car);
void CarAccumulateDistance(Car& car, float dt);
// A reset packet come back: the car is put where the request says.
void OnCarResetPacket(const uint8_t* packet, int length, int connection);

// Pit lane and penalties (pit_lane.cpp).
void CarUpdatePitLane(RaceEntry& entry, Car& car, float dt, int moving);
void CarToggleAid(RaceEntry& entry, Car& car);
void CarStepIndicatorPhase(Car& car);
// Proposes a penalty for any car of the race (a driver's or a computer
// driver's): combined with the car's current penalty, a change is queued as
// a penalty packet and remembered until it comes back. A proposal no more
// severe than the one already asked is dropped.
void CarProposePenalty(Car& car, int penalty, int reason);
// The penalty a car gets from a proposal given its current penalty.
int CombinePenalty(int proposal, int current);
// A car's penalty becomes due at its lap line (1 -> 2, 3 -> 4).
void CarAdvancePitStage(Car& car);
// Reports and race flags (car_reports.cpp).
// Race flag packet (type 70, 4 bytes): u8 70, u8 player id, u8 flag bits
//   (bit 0 blue, bit 1 yellow; bit 7 set: on, clear: off), u8 the faster
//   car's player id (blue on) or 0.
constexpr uint8_t RaceFlagBlue = 1;
constexpr uint8_t RaceFlagYellow = 2;
void CarPeriodicRaceChecks(RaceEntry& entry, Car& car);
void CarCheckBlueFlag(Car& car, RaceEntry& entry);
void CarCheckYellowFlag(Car& car, RaceEntry& entry);
void OnRaceFlagPacket(const uint8_t* packet, int length, int connection);
// Impacts harder than the car's weight leave damage points; online each one
// is sent to the others in an impact packet (type 57, 8 bytes: u8 57, u8
// player id, u16 0, the 4-byte damage point).
void CarCollectImpactDamage(RaceEntry& entry, Car& car);
void OnImpactPacket(const uint8_t* packet, int length, int connection);

void OnPenaltyPacket(const uint8_t* packet, int length, int connection);
void OnTimePenaltyPacket(const uint8_t* packet, int length, int connection);
