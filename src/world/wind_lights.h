#pragma once
// The wind the physics applies to cars and loose objects, and the start-light
// sequence that releases the cars at a race start. Both advance in StepWorld,
// once per 10 ms race step (also on a dedicated host).
//
// Start-light states: 4 idle (after a new world, after loading and after
// green), 0 waiting for the first red, 1..3 that many reds on; 3 -> 4 turns
// the green set on and releases the cars. With a countdown of c seconds and a
// random delay d, the reds come on c x 1000 - 3000 - d, + 1000 and + 2000 ms
// after the reset and green at c x 1000 ms.

#include <cstdint>

struct TrackWorld;

// What a race start tells the world; the race record lives above the world.
struct WindRaceStart {
    int countdown;     ///< start countdown, seconds
    int windSetting;   ///< 0 none, 1 light, 2 strong
    bool online;       ///< the host's wind comes by packet instead
    bool delayAllowed; ///< a race (not practice or qualifying) started by the world, not a layout
};

// Resets wind and start lights; without a race the lights are idle with the
// green set lit and there is no wind. Random values step the simulation's
// generator (core/base/race_random.h), which the race seeds first.
void ResetWind(TrackWorld* world, const WindRaceStart* race);
// The host's wind on a guest: strength in m/s, direction in radians.
void SetWind(TrackWorld* world, float strength, float direction);
// One 10 ms step of the wind and the start lights.
void StepWorld(TrackWorld* world);

void SetStartLightSet(TrackWorld* world, int set, int on);
void StartLightsOff(TrackWorld* world);
void ApplyStartLights(TrackWorld* world);
// Green: the lights idle with set 3 on. With a race the hook starts the cars'
// clocks.
void StartLightsGreen(TrackWorld* world, bool withRace);

// Filled by the race session while one exists (session lifetime),
// null otherwise: clears the false-start flag and, with a race, gives every car of
// the race record its race start and lap reference times.
extern void (*StartLightsGreenHook)(bool withRace);
