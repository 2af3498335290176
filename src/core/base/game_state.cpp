/*
 * Holds the global game state; a reset leaves TimeScale, NetworkDebug and both random states as
 * they were.
 */
#include "core/base/game_state.h"
#include "core/base/race_random.h"

GameModeValue GameMode = GameNone;
GameSession* CurrentGame = nullptr;
RaceViewFlags RaceView;
float TimeScale = 1.0f;
int NetworkDebug = 0;
uint16_t RaceRandomState = 0;
uint16_t AIRandomState = 0;

void ResetGameState() {
    GameMode = GameNone;
    CurrentGame = nullptr;
    RaceView = RaceViewFlags{};
}
