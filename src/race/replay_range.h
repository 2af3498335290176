#pragma once
// The steps of the replay playing in the game, which the replay bar shows
// and seeking keeps to: a single-player replay's, or a multiplayer
// replay's through the hook the network session fills.

#include <cstdint>

struct ReplayRange {
    uint32_t first = 0;  ///< the race step the replay starts at
    uint32_t length = 0; ///< its steps; 0 when no replay plays
};

// The replay playing now (the game's mode or the multiplayer playback).
ReplayRange PlayingReplayRange();
// Program lifetime: the multiplayer replay's range, set by the session.
extern ReplayRange (*MultiplayerReplayRange)();
