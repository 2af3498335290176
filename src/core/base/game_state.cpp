#include "core/base/game_state.h"

GameModeValue GameMode = GameNone;
GameSession* CurrentGame = nullptr;
RaceViewFlags RaceView;
float TimeScale = 1.0f;
int NetworkDebug = 0;

void ResetGameState() {
    GameMode = GameNone;
    CurrentGame = nullptr;
    RaceView = RaceViewFlags{};
}
