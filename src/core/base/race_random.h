#pragma once
// The simulation's own 16-bit generator (next = previous x 5 + 1): the wind,
// the start-light delay and computer drivers draw from it, and nothing drawn
// per frame (sound, crowds, music, the frame seed) ever does, so the same
// race inputs give the same race at any frame rate.
//
// Race lifetime: every race start seeds it with the seed the race records.

#include "core/base/frame_timing.h"

#include <cstdint>

extern uint16_t RaceRandomState;

inline int NextRaceRandom() {
    RaceRandomState = uint16_t(NextSeed(RaceRandomState));
    return RaceRandomState;
}
