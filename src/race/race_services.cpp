#include "core/base/ui_hooks.h"
#include "race/race.h"

void ShowTimeScale() {
    if (!CurrentGame) return;
    if (TimeScale > 0.9f && TimeScale < 1.1f) TimeScale = 1.0f;
}

void (*UpdatePlayerControlsHook)(PlayerInputState&, Car&, int) = nullptr;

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

int InLayoutEditor() {
    return 0;
}
int SessionAcceptsFile() {
    return 0;
}
void InfoLineMessage(const char* text, int colour) {
    UiMessage(text, colour);
}
void StartTrackIR() {}

int RacePlayerCount() {
    return 0;
}
void ForwardKeyToGame(int) {}
void ReplayBarCancelDrag() {}
int ConnectionPlayerId(int) {
    return 0;
}
