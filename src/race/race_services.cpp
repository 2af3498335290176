#include "race/race.h"

#include "ui/ui.h"

int GameMode = GameNone;
GameSession* CurrentGame = nullptr;
float TimeScale = 1.0f;
bool NoCarInView = false;
bool InfoLineShown = false;
bool RaisedCaption = false;

void ShowTimeScale() {
    if (!CurrentGame) return;
    if (TimeScale > 0.9f && TimeScale < 1.1f) TimeScale = 1.0f;
}

namespace {
int qualifyingMinutes = 0;
int raceLengthCode = 0;
} // namespace

void SetQualifyingMinutes(int minutes) {
    qualifyingMinutes = minutes;
}
int QualifyingMinutes() {
    return qualifyingMinutes;
}
void SetRaceLengthCode(int code) {
    raceLengthCode = code;
}
int RaceLengthCode() {
    return raceLengthCode;
}
void SetRaceWind(int) {}
void SetViewLodMultiplier(float) {}

int MultiplayerReplayPlayback = 0;
int InfoView = 0;
int InfoInterfaceShown = 0;
int InfoSubState = 0;
int InCarSetupSelection = 0;

int InLayoutEditor() {
    return 0;
}
int SessionAcceptsFile() {
    return 0;
}
void InfoLineMessage(const char* text, int colour) {
    MessageAdd(text, colour);
}
void StartTrackIR() {}

int RacePlayerCount() {
    return 0;
}
void ForwardKeyToGame(int) {}
void ReplayBarCancelDrag() {}
int ReplaySeeking = 0;
int RaceDisplayMode = 0;
int ConnectionPlayerId(int) {
    return 0;
}
