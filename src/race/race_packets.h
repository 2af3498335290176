#pragma once
// The race's game packets: built here and queued for every peer, and read
// here as they come back from the lock-step session on every peer (the
// sender included). The network session's dispatcher has checked each one's
// size and sender before its handler runs.
//
// Race control packet (type 17, 4 bytes): u8 17, u8 sub-kind, u8 player id,
//   u8 argument (the sub-kinds are in race/session_logic.h).
// Split packet (type 38, 8 bytes): u8 38, u8 player id, u8 line + 1 (3 for
//   the first split line), u8 0, u32 split time (steps).
// Lap packet (type 39, 12 bytes): u8 39, u8 player id, u16 laps done, u32 lap
//   time (steps), u32 race time at the last lap line (steps).
// Start seed packet (type 40, 12 bytes, from the host): u8 40, u8 0, u16 the
//   seed of the simulation generator, u32 and u32 the start's wind strength
//   and direction (float bits; 0 without wind).

#include <cstdint>

struct Car;
struct RaceRecord;

constexpr int RaceControlPacketSize = 4;
constexpr int SplitPacketSize = 8;
constexpr int LapPacketSize = 12;
constexpr int StartSeedPacketSize = 12;
constexpr int CarTimingPacketSize = 20;

// flush: the packet leaves with the frame being built now.
void QueueRaceControl(uint8_t sub, uint8_t playerId, uint8_t argument, bool flush);
void QueueSplit(uint8_t playerId, int line, int32_t time);
void QueueLap(uint8_t playerId, uint16_t laps, int32_t lapTime, int32_t raceTime);
// wind: the start's wind strength and direction as float bits, or null.
void QueueStartSeed(uint16_t seed, const uint32_t* wind);

void OnRaceControlPacket(const uint8_t* packet, int length, int connection);
// The split and lap packets (race/timing_packets.cpp).
void OnSplitPacket(const uint8_t* packet, int length, int connection);
void OnLapPacket(const uint8_t* packet, int length, int connection);
// Car timing packet (type 74, 20 bytes, from the car's driving peer): u8 74,
//   u8 player id, u8 the timing line expected next, u8 1 after a lap line or
//   0 after a split, u8 flags (bit 0 false-start penalty applied, bit 1
//   finished), u8 penalty, u16 laps done, u32 the last lap or split time, u32
//   race time at the last lap line, u32 race time at the last line (steps).
//   A race leaves the flags and penalty alone (its own packets set them); a
//   guest joining the race under way takes them.
void OnCarTimingPacket(const uint8_t* packet, int length, int connection);
// Which of a car's timing the packet carries.
enum class CarTimingSource : uint8_t {
    // The driving peer's own, ahead of the lock step: what the car's checked
    // timing becomes once the split and lap packets it has queued are applied
    // (so the packet sent before a hand-over, which they precede).
    Live,
    // The checked timing every peer holds at this net frame (a join's start).
    Checked,
};
// Writes the car timing packet of the car into packet (CarTimingPacketSize
// bytes); the flags and penalty are always the checked ones.
void WriteCarTimingPacket(uint8_t* packet, const Car& car, uint8_t playerId,
                          CarTimingSource source);
// The live one from the car driven here, before it is handed to another driver.
void QueueCarTiming(const Car& car, uint8_t playerId);
// Once per net frame: the fastest lap is shown 400 net frames after it was set.
void StepFastestLap(RaceRecord& race);
void OnStartSeedPacket(const uint8_t* packet, int length, int connection);
