#include "screens/race_display.h"

void DrawRaceDisplay(GameSession&) {}
