#pragma once
// The simulation's own 16-bit generator (next = previous x 5 + 1): the wind,
// the start-light delay and computer drivers draw from it, and nothing drawn
// per frame (sound, crowds, music, the frame seed) ever does, so the same
// race inputs give the same race at any frame rate. Computer drivers draw
// from a stream of their own, seeded from the same race seed: a replay plays
// their recorded controls without running them, and the wind must still draw
// what it drew in the race.
//
// Race lifetime: every race start seeds both with the seed the race records.

#include "core/base/frame_timing.h"

#include <cstdint>

extern uint16_t RaceRandomState;
extern uint16_t AIRandomState;

inline void SeedRaceRandom(uint16_t seed) {
    RaceRandomState = seed;
    AIRandomState = uint16_t(seed ^ 0xA5C3);
}

inline int NextRaceRandom() {
    RaceRandomState = uint16_t(NextSeed(RaceRandomState));
    return RaceRandomState;
}

inline int NextAIRandom() {
    AIRandomState = uint16_t(NextSeed(AIRandomState));
    return AIRandomState;
}
