/*
 * Small services around a race: the time scale, the settings chosen for it, the layout editor
 * flag, head tracking and a few player queries. The settings live in file-local variables apart
 * from the race record, and their setters just store the value, except that UseOneLapForOpenRoute
 * also writes the current record. Head tracking runs through a table of function pointers that may
 * be null.
 */
#include "race/race.h"

#include "core/base/game_state.h"
#include "core/base/log.h"
#include "core/base/message_colours.h"
#include "core/base/ui_hooks.h"
#include "core/base/ui_text.h"
#include "race/race_record.h"

#include <cstdio>

void ShowTimeScale() {
    if (!CurrentGame) return;
    // Snaps TimeScale itself, not only the shown text, to exactly 1.
    if (TimeScale > 0.9f && TimeScale < 1.1f) TimeScale = 1.0f;
    char text[32];
    std::snprintf(text, sizeof text, UiTexts[TX_3a_timetmsx], double(TimeScale));
    UiInfoLine(text, ColourInfo);
}

void HalveTimeScale() {
    // Starting from 1, halving ends at 0.125, which this limit catches.
    if (TimeScale <= 0.126f) return;
    TimeScale *= 0.5f;
    ShowTimeScale();
}

void DoubleTimeScale() {
    // Starting from 1, doubling ends at 32.
    if (TimeScale >= 31.9f) return;
    TimeScale *= 2.0f;
    ShowTimeScale();
}

void (*UpdatePlayerControlsHook)(PlayerInputState&, Car&, int) = nullptr;

namespace {
// The race settings (program lifetime): a new race takes them.
int qualifyingMinutes = 0;
int raceLengthCode = 0;
int raceWind = 0;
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
void UseOneLapForOpenRoute() {
    raceLengthCode = 1;
    if (CurrentRace) CurrentRace->lengthCode = 1;
}
void SetRaceWind(int wind) {
    raceWind = wind;
}
int RaceWind() {
    return raceWind;
}
void SetViewLodMultiplier(float) {}

namespace {
int layoutEditorFlag = 0; ///< program lifetime: the editor sets and clears it
} // namespace

int InLayoutEditor() {
    return layoutEditorFlag;
}
void SetLayoutEditorFlag(int open) {
    layoutEditorFlag = open ? 1 : 0;
}
int SessionAcceptsFile() {
    return 0;
}
void InfoLineMessage(const char* text, int colour) {
    UiMessage(text, colour);
}
HeadTrackingServices HeadTracking;

namespace {
bool trackingRunning = false; ///< game lifetime: StartTrackIR to StopTrackIR
} // namespace

void StartTrackIR() {
    if (!CurrentGame || trackingRunning || !HeadTracking.start) return;
    int started = HeadTracking.start();
    if (started >= 0) {
        // Only 0 counts as running; a positive result leaves tracking off without a log line or
        // unload.
        trackingRunning = started == 0;
        return;
    }
    LogLine("TrackIR : could not start");
    if (HeadTracking.unload) HeadTracking.unload();
}

void StopTrackIR() {
    if (!trackingRunning) return;
    // Cleared before the stop call, so a failed stop is not tried again.
    trackingRunning = false;
    if (!HeadTracking.stop || HeadTracking.stop() == 0) return;
    LogLine("TrackIR : could not stop");
    if (HeadTracking.unload) HeadTracking.unload();
}

int RacePlayerCount() {
    return CurrentRace ? CurrentRace->playerCount : 0;
}
void ForwardKeyToGame(int) {}
// The first slot of the connection decides. 0 also means no match, so callers cannot tell it from
// a player whose id is 0.
int ConnectionPlayerId(int connection) {
    RaceRecord* race = CurrentRace;
    for (int i = 0; race && i < race->playerCount; ++i)
        if (race->slots[i].info.connection == connection) return race->slots[i].info.id;
    return 0;
}
