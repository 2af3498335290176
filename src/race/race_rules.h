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
// Reset refused packet (type 79, 4 bytes, from the host): u8 79, u8 player
//   id, u8 the refusal (1 could hit another car, 2 a car reset recently,
//   3 yellow flag), u8 0.
// Distance report (immediate type 48, 4 bytes, to the host): u8 48, u8 fuel
//   used in hundredths of a litre (at most 192), u16 metres driven (at most
//   2048; 65534 for a longer way that went unreported).

#include <cstdint>

struct Car;
struct RaceEntry;
struct RaceRecord;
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
    ReasonNoPitStop = 6,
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
// Rubber laid where the car drives: the node's three racing-line points move
// towards the car's wheel tracks and their weights towards how hard its
// wheels slide, at the "Rubber Lay" rate. Marks the world's path state as
// changed.
void CarLayRubber(Car& car, PathNode& node);

// Resets, halts and rest (car_rules.cpp).
void CarHandleHalt(Car& car);
// byUser: the driver's key (refusals are shown); 0 an automatic reset.
// nodesAhead > 0 asks for a place on the road that many path nodes ahead of
// the car (kept short of the end of an open path) instead of where it lies.
void CarRequestReset(Car& car, int byUser, int nodesAhead = 0);
bool CarIsAtRest(Car& car);
void CarClearMotion(Car& car);
void CarStopUnattendedEngine(Car& car);
void CarAccumulateDistance(Car& car, float dt);
// A reset packet come back: the car is put where the request says.
void OnCarResetPacket(const uint8_t* packet, int length, int connection);
// The host's answer to a reset request (immediate, from any connection): the
// place is tested here and the reset or the refusal goes to every peer.
void OnCarResetRequestPacket(const uint8_t* packet, int length, int connection);
void OnResetRefusedPacket(const uint8_t* packet, int length, int connection);
constexpr int DistancePacketSize = 4;
// Online, the local driver's odometer not yet reported goes to the host.
void CarReportDistance(Car& car, RaceEntry& entry);
// Every car of the race reports the distance driven since its last report;
// when the game closes.
void ReportAllDistances(RaceRecord& race);
void SendDistance(int32_t metres, int32_t fuel);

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
// The track's race flags are on: a track with a state file, unless the host
// allows driving the wrong way.
bool RaceShowsFlags();
void CarPeriodicRaceChecks(RaceEntry& entry, Car& car);
void CarCheckBlueFlag(Car& car, RaceEntry& entry);
void CarCheckYellowFlag(Car& car, RaceEntry& entry);
void OnRaceFlagPacket(const uint8_t* packet, int length, int connection);
// Race progress record (16 bytes): u8 finished, u8 penalty, u8 penalty
//   reason, u8 pit stops, u16 laps done, u8 and u8 the take-over offer and
//   request connections (255 none), i32 best lap (-1 none), i32 race time at
//   the last lap line (steps after the start). The race progress packet
//   (immediate type 59, 132 bytes): u8 59, u8 first player index, u16 0,
//   then eight records (zero past the player count).
constexpr int RaceProgressRecordSize = 16;
constexpr int RaceProgressPerPacket = 8;
constexpr int RaceProgressPacketSize = 132;
void WriteRaceProgress(const Car& car, uint8_t* record);
void CarApplyRaceProgress(Car& car, const uint8_t* record);
// The host's progress of every car to one connection (0: handled here).
void SendRaceProgress(int connection);
// Applied only from the host.
void OnRaceProgressPacket(const uint8_t* packet, int length, int connection);
// Impacts harder than the car's weight leave damage points; online each one
// is sent to the others in an impact packet (type 57, 8 bytes: u8 57, u8
// player id, u16 0, the 4-byte damage point).
void CarCollectImpactDamage(RaceEntry& entry, Car& car);
void OnImpactPacket(const uint8_t* packet, int length, int connection);

// Announcements (car_announce.cpp).
// Pit stop packet (type 60, 4 bytes): u8 60, u8 player id, u8 1 when the
//   setup stays, u8 0.
// Pit work packet (type 75, 12 bytes): u8 75, u8 player id, u16 0, u32 the
//   planned work flags, 4 x u8 the tyre compound per wheel (255 no change).
// Car setup packet (type 67, 124 bytes): u8 67, u8 player id, u16 0, the
//   120-byte setup the stop fits.
// Live settings packet (type 69, 16 bytes): u8 69, u8 player id, u16 0, i32
//   brake balance (percent at the front), f32 and f32 the anti-roll stiffness
//   of setup axles 0 and 1 (N/m).
// Pit plan packet (type 56, 8 bytes): u8 56, u8 player id, u16 0, 4 x u8 the
//   strategy bytes (each at most 100).
// View packet (type 81, 4 bytes): u8 81, u8 player id, u8 view byte, u8 0.
// Take-over packet (type 71, 4 bytes): u8 71, u8 0 cancel / 1 ask to drive
//   the other's car / 2 offer the own car, u8 the other connection's id, u8 0.
// Warning packet (immediate type 68, 4 bytes): u8 68, u8 player id, u8 action
//   (0 warning, 1 kick, 2 ban, 3 spectate), u8 reason (as the penalty's).
constexpr int PitWorkPacketSize = 12;
constexpr int CarSetupPacketSize = 124;
constexpr int InCarAdjustPacketSize = 16;
constexpr int PitPlanPacketSize = 8;
constexpr int WarningPacketSize = 4;
constexpr uint8_t WarningKick = 1;
constexpr uint8_t WarningBan = 2;
constexpr uint8_t WarningSpectate = 3;
// In a live game, when a stop's work is planned: packets 60, 75 and, with
// a new setup, 67.
void CarAnnouncePitStop(Car& car, RaceEntry& entry, bool setupsDiffer);
// Per step while no guest is connecting: the view report when its countdown
// runs out, and the false start watch (the in-car panels send their own).
void CarSendPendingPackets(RaceEntry& entry, Car& car);
// A false start: the penalty by the race length and the lights, proposed
// with reason 3.
void CarGiveFalseStartPenalty(Car& car, RaceEntry& entry);
// A car that starts moving with a take-over pending cancels it.
void CarCheckTakeOverStart(Car& car);
// The host's wrong-way warnings: whether they are given now, and a backward
// node step of a car counted towards them (warnings at 15 and 45, the host's
// automatic action at 60).
bool WrongWayRuleActive();
void CarCountWrongWay(Car& car);
void OnPitPlanPacket(const uint8_t* packet, int length, int connection);
void OnPitStopPacket(const uint8_t* packet, int length, int connection);
void OnPitWorkPacket(const uint8_t* packet, int length, int connection);
void OnPitTimePacket(const uint8_t* packet, int length, int connection);
void OnPitLanePacket(const uint8_t* packet, int length, int connection);
void OnViewPacket(const uint8_t* packet, int length, int connection);
void OnTakeOverPacket(const uint8_t* packet, int length, int connection);
void OnWarningPacket(const uint8_t* packet, int length, int connection);

void OnPenaltyPacket(const uint8_t* packet, int length, int connection);
void OnTimePenaltyPacket(const uint8_t* packet, int length, int connection);
