#pragma once
// A car's race progress: laps done, its lap and split times, the distance
// and fuel of its laps, its finish, its penalty state, the odometer not yet
// reported, and where it is along the track path. The timing line it expects
// next and its step counts (the race start step, the lap start step and the
// car's step counter) are the physics body's (PhysicsCar). Times count 10 ms
// steps; 360000 (one hour) stands for "no time".
//
// Race lifetime of the car: CarResetState clears it; the race session
// (race/car_timing.h, race/route_progress.h) keeps it.

#include <cstdint>

struct CarRaceProgress {
    uint16_t lapsDone = 0;
    int32_t raceTimeAtLap = 0; ///< race start to the last lap line (kept once finished)
    int32_t totalTime = 0;     ///< race start to the last line of any kind
    int32_t lastTime = 360000; ///< the last lap or split time
    int32_t splits[4] = {};    ///< split and lap times of the current lap
    int32_t lastSector = 0;    ///< lap time minus the previous split time
    int32_t bestLap = -1;      ///< the best lap time, -1 none
    float lapDistance = 0, previousLapDistance = 0; ///< metres
    uint8_t firstCrossingPending = 0;               ///< the lap distance counts once it is clear
    int32_t lapValidity = 0;                        ///< the hot-lap validity at the last lap line
    uint8_t lapRecorded = 0;                        ///< 1 after a lap line, 0 after a split line
    float fuelAtLapStart = 0, fuelUsedTotal = 0;    ///< litres
    int32_t fuelLaps = 0;
    uint8_t finished = 0;
    int32_t splitDisplayCountdown = 0; ///< ms
    uint8_t falseStart = 0;            ///< 0 none, 1 reported or penalised, 2 sent back
    uint8_t penaltyAsked = 0;
    uint8_t penalty = 0;          ///< 1..6: drive-through, stop-go, time penalties
    int32_t odometerDistance = 0; ///< 16.16 m not yet reported
    int32_t odometerFuel = 0;     ///< 16.16 hundredths of a litre not yet reported
    uint8_t distanceReported = 0;
    uint32_t resultStep = 0; ///< car step of its last timed result entry
    uint8_t onGrid = 0;      ///< placed on the grid at the start
    uint8_t laneClass = 0;   ///< eighth of the road across it was placed in
    uint8_t pathUpdate = 0;  ///< lays rubber on the path

    // Route progress along the path.
    int32_t reversing = 0;   ///< grows while rolling back over nodes
    float pathDistance = 0;  ///< m from the path start
    float lateralOffset = 0; ///< m from the path's centre, right positive
    int32_t lateralBand = 0; ///< 0..7 across the drivable width
};
