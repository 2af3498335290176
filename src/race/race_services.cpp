#include "race/race.h"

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
