#pragma once
// Results, positions and finishing: the race order (re-sorted every 128
// steps), the 32 result rows with finishers and best laps, their
// announcement once final, the removal of drivers who stopped for good after
// the finish, and the validity of the current hot lap.

#include <cstdint>

struct RaceRecord;
struct RaceEntry;

void SortRacePositions(RaceRecord& race);
// A car finished a race: its row by laps and time (plus penalty seconds),
// disqualified rows last. The first finisher also finishes every car whose
// last line crossing came after its time.
void InsertRaceResult(RaceRecord& race, int slot, int32_t raceTime, int laps);
// A timed entry (a qualifying lap): by total time, or by best lap when the
// total is 0; a player's earlier row goes when the new one is better.
// Returns the row it went to, -1 when not entered.
int EnterRaceResult(RaceRecord& race, int slot, int32_t bestLap, int32_t totalTime,
                    int penaltySeconds);
// Rows not yet final become final once nobody can still pass them.
void AnnounceResults(RaceRecord& race);
// A car left during a race: rows not final are announced 100 net steps on.
void MarkResultsPending(RaceRecord& race);
// Online host: removes one car that stopped for good (outside the pit lane,
// more than 800 steps ago) while a row it could still pass waits for it, so
// the results become final.
void CheckFinishTimeout(RaceRecord& race);
// A race of more than one lap on a lap route whose host asks every car for a
// pit stop; a finisher without one is disqualified.
bool IsPitStopRequired(const RaceRecord& race);

// Hot lap validity: 0 not set, 1 valid, 2 invalid. Reasons 0 ground, 1 wall,
// 2 object, 3 wrong way, 4 speeding.
void InvalidateHotLap(RaceRecord& race, int reason);
// The running race's hot lap, when the race is in hot-lap mode.
void InvalidateRaceHotLap(int reason);
void AdvanceHotLapValidity(RaceRecord& race);
void SetNextLapValidity(RaceRecord& race, int valid);
bool QualifyingTimeOver(const RaceRecord& race);

// "1st" .. "32nd", else "unclassified".
const char* PositionName(int index);
