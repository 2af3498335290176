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

// The car's timing as the lock-step timing packets left it: every peer
// applies the same split, lap and penalty packets in the same net frame, so
// these are equal everywhere at every net frame, while the driving peer's own
// fields run ahead of them until its packets come back. The state checksum
// reads these.
struct CarCheckedProgress {
    int32_t nextLine = 0;    ///< the timing line expected next
    int32_t lapLineTime = 0; ///< race start to the last lap line
    int32_t lineTime = 0;    ///< race start to the last line of any kind
    uint16_t laps = 0;
    uint8_t penalty = 0;
    uint8_t falseStart = 0; ///< a false-start penalty was applied
    uint8_t finished = 0;
};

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
    int32_t reversing = 0;     ///< grows while rolling back over nodes
    float pathDistance = 0;    ///< m from the path start
    float lateralOffset = 0;   ///< m from the path's centre, right positive
    int32_t lateralBand = 0;   ///< 0..7 across the drivable width
    float movingThreshold = 0; ///< m/s: slower than this counts as not moving on

    // Race rules: restricted areas and route checks, resets, rest, odometer.
    uint8_t areaIndex = 255;          ///< circle the car was last inside, 255 none
    uint8_t routeChecks = 0;          ///< route checks passed in order this lap
    uint8_t atRestCount = 0;          ///< steps in a row that looked at rest
    int32_t resetRequestStep = -1000; ///< car step of the last accepted reset request
    int32_t lastActivityStep = 0;     ///< car step of the last device press or finished stop
    int64_t distanceDriven = 0;       ///< 1/65536 m
    float smoothedSpeed = 0;          ///< m/s
    float engineFigure = 0;
    int32_t penaltyTime = 0; ///< time penalties added, 1/100 s

    // Pit lane: the speed-limit area, stops and the work done in them.
    uint8_t pitFact = 0;       ///< 0 left, 1 entered, 2 no purpose, 3 drive-through, 4 stop-go
    uint8_t factCountdown = 0; ///< steps until the fact is reported
    uint8_t inPitArea = 0;     ///< inside a speed-limit area
    uint8_t wasStopped = 0;    ///< the stopped flag of the last step
    uint32_t workFlags = 0;    ///< planned pit work, bit per item
    int32_t nextWorkStep = 0;  ///< car step at which the current item ends
    int32_t stopStartStep = 0; ///< car step at which the stop began
    int32_t lastStopTime = 0;  ///< steps
    float refuelTarget = 0;    ///< litres
    uint8_t announced = 0;     ///< the stop was announced with packets
    uint8_t tyreBytes[4] = {255, 255, 255, 255}; ///< compounds to fit, 255 no change
    uint8_t indicators = 0;                      ///< 0 off, else the indicator mode
    int32_t blinkPhase = 0;                      ///< ms, 0..990
    uint8_t lights = 0;

    // Race flags: the counters that decide them here, and the flags shown
    // (bit 0 blue, bit 1 yellow) as the race flag packets set them.
    uint8_t blueCounter = 0, blueFlagged = 0, yellowCounter = 0;
    uint8_t raceFlags = 0;
    uint8_t deflatedReported = 0; ///< deflated tyres in the last full state sent

    // What the other machines are told of the car and what they told of it.
    uint8_t penaltyReason = 0;     ///< reason of the last penalty packet
    uint8_t pitStops = 0;          ///< stops announced
    uint8_t viewByte = 255;        ///< the viewing user's view mode, 255 none
    uint8_t viewSent = 255;        ///< the view byte last reported
    uint8_t viewCountdown = 0;     ///< steps until the view byte is reported
    uint8_t warning[4] = {};       ///< the last wrong-way warning packet
    uint32_t pitWorkAnnounced = 0; ///< work flags of the announced stop
    uint8_t tyresAnnounced[4] = {255, 255, 255, 255};

    CarCheckedProgress checked;
};
