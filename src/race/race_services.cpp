#include "race/race.h"

// Stand-ins until the race session exists.
int GameMode = 1;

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
