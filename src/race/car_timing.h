#pragma once
// A car's race progress as the race keeps it: line crossings become split
// and lap times, laps and the finish, each sent to every peer as a game
// packet (offline too) so that the results agree everywhere; the odometer;
// and the progress along the track path that hands the timing lines on.
//
// Split packet (type 38, 8 bytes): u8 38, u8 player id, u8 line + 1 (3 for
//   the first split line), u8 0, u32 split time (steps).
// Lap packet (type 39, 12 bytes): u8 39, u8 player id, u16 laps done, u32 lap
//   time (steps), u32 race time at the last lap line (steps).

#include <cstdint>

struct Car;
struct RaceEntry;

// The race entry whose car it is, null without a race or when none is.
RaceEntry* RaceFindEntry(const Car& car);

// At the green light (and when a car is placed again): the car's lap and
// race start steps become the race's start (countdown x 100), its step count
// the race step; the first finish-line crossing is pending and the first
// split line is expected next. Nothing while a game joined in progress
// takes the cars' timing from the host.
void CarSetRaceStartTime(Car& car);
// The route hands a timing line on: 1 the finish line, 2.. the split lines.
void CarCrossLine(Car& car, int line);
// 1 when the car took the line (a split or a lap).
int CarLineTiming(Car& car, int line);
// The last time; a valid one shows for 6 s.
int32_t CarSetLapTimeout(Car& car);
void CarSetDisqualified(Car& car);
void CarSetFinished(Car& car);
void CarSetSessionOver(Car& car);
// The car step's distance and fuel of the step into the lap distance and
// the odometer not yet reported.
void CarOdometerStep(Car& car);

// A race (not qualifying) with a set length is on.
bool IsRaceSession();
// Laps races: laps equals the race's laps. Hours races: no other unfinished
// car has done as many laps, and the total time reached the hours.
bool CheckRaceFinish(int laps, int32_t totalTime, const Car& car);

// Route progress: the car's path follower follows it node by node and hands
// the finish and split nodes it reaches to CarCrossLine; the car's distance
// along the path, lateral offset and band across the road are kept.
void CarUpdateRoute(Car& car, float dt, int full);
