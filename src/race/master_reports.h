#pragma once
// The race's own events told to the master server: race starts, a cleared
// grid, drivers leaving the grid, car choices, pit stops, take-overs, laps,
// splits and final result rows. Only the host with an open
// master link sends them (the RaceNet.masterReport hook says whether it did), and only from a track
// whose site reports results, without a layout route of its own.

#include <cstdint>

struct RaceEntry;
struct RaceRecord;
struct RaceResult;

// The master user id of the entry's connection for a human driver, else 0.
uint32_t EntryMasterUserId(const RaceEntry& e);
// A lap: user id (0 for computer drivers), site row, configuration - 1,
// reversed, car row and the packed lap time (typed report 1).
void ReportLapToMaster(const RaceEntry& e, int32_t lapTime);
// A split of a human driver: user id and the packed split time (typed report
// 13 for the first splits, up to 15 for the last).
void ReportSplitToMaster(const RaceEntry& e, int split, int32_t splitTime);
// A final result row (typed report 32); r is its row.
void ReportResultToMaster(const RaceRecord& race, const RaceResult& row, int r);
// A race or qualifying starts ("HRS": the race length code, 0 in
// qualifying; the qualifying minutes, 0 in a race).
void ReportRaceStartToMaster(const RaceRecord& race, bool qualifying);
// The start grid was cleared ("HCL").
void ReportGridClearToMaster();
// A human driver left the grid (typed report 18 with its user id).
void ReportGridRemovalToMaster(const RaceEntry& e);
// A human driver's car information came: its car skin ("CODE_name") and
// helmet skin ("HEL_name"), unless the plain paint, go to the master ("SK2")
// when they differ from the last ones told for its connection.
void ReportSkinsToMaster(const RaceEntry& e);
// A car chosen in the lobby (typed report 19: user id, car row, 3 zeros).
void ReportCarChoiceToMaster(const RaceEntry& e);
// A human driver went to the pits (typed report 17 with its user id).
void ReportPitsToMaster(const RaceEntry& e);
// A car changed drivers (typed report 31: the old and the new connection's
// user ids).
void ReportTakeOverToMaster(int oldConnection, int newConnection);
