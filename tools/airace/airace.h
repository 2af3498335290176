#pragma once
// A race of computer drivers without a display: the site's configuration
// loaded as the program loads it, the cars on the grid, the race steps run one
// after another (what the race queues handled before the next step, as
// the offline session does) until every car has finished or the time is up, and what a
// racer would look at counted on the way. An open route (a point-to-point
// configuration) is loaded only to say so: laps are raced round circuits.

#include <cstdint>
#include <string>
#include <vector>

struct AIRaceSettings {
    const char* site = nullptr; ///< long name
    const char* code = nullptr; ///< the site's two letters
    int config = 1;
    int reversed = 0;
    const char* car = "Karvel Pica"; ///< full name
    int cars = 19;
    int laps = 3;
    int seconds = 1800; ///< of race time at most, after the green light
    uint16_t seed = 1234;
    // A hot-lap session instead: one car with a flying start, its entry the
    // local driver's (so the race keeps its hot laps) and a computer driver
    // at its wheel; laps is ignored and the session runs `seconds`.
    bool hotLap = false;
};

struct AIRaceFigures {
    bool loaded = false;
    bool looped = false; ///< a circuit
    int cars = 0;
    int finished = 0;                  ///< cars that finished the race
    int lapsCompleted = 0;             ///< laps of every car together
    uint32_t bestLap = 0;              ///< 1/100 s, 0 none
    int leftRoad = 0;                  ///< times a car went beyond the road's edge
    int contacts = 0;                  ///< times two cars touched
    int recoveries = 0;                ///< stuck recoveries
    int overtakes = 0;                 ///< times a car went ahead of another in the race order
    std::vector<uint32_t> carBestLaps; ///< each car's best lap by slot, 1/100 s, 0 none
    uint32_t endStep = 0;              ///< race step at the end
    uint64_t stateHash = 0;            ///< every car's moving state at the end
    int bestHotLap = 0;                ///< hot laps: the number of the best valid lap, 0 none
    float lengthMetres = 0;            ///< lap length along the path
    std::string error;
};

// The data folder must be the working folder, with the car models loaded.
AIRaceFigures RunAIRace(const AIRaceSettings& settings);
