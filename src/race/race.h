#pragma once
// The race session as the program layer sees it.

#include "core/base/game_state.h"

struct Car;
struct PlayerInputState;

// Snaps a scale within 0.1 of 1 to 1 and shows it ("Time x 1.000") on the
// information line while a game runs.
void ShowTimeScale();
// The time scale halved (not below 0.125) or doubled (not above 32), shown.
void HalveTimeScale();
void DoubleTimeScale();

// Race settings the command line fills and the host status file reads.
void SetQualifyingMinutes(int minutes); ///< 0..60
int QualifyingMinutes();
void SetRaceLengthCode(int code); ///< 0 practice, 1..190 laps, 191..238 hours
int RaceLengthCode();
// An open route is raced over one lap: the race-length setting and the
// running race's length code become 1.
void UseOneLapForOpenRoute();
void SetRaceWind(int wind); ///< 0..2
int RaceWind();
// The per-view level-of-detail multiplier that the race frame changes.
void SetViewLodMultiplier(float multiplier);

int InLayoutEditor();
// Set by the layout editor while it is open over the game.
void SetLayoutEditorFlag(int open);
int SessionAcceptsFile();
// Shows the text on the race display's information line, else as a message line.
void InfoLineMessage(const char* text, int colour);
// The head tracker of the program layer: start its data (0 started, 1 no
// tracker loaded, negative failure), stop it (0 on success or without a
// tracker) and unload it. Program lifetime:
// filled once at start-up; null entries mean no tracker.
struct HeadTrackingServices {
    int (*start)() = nullptr;
    int (*stop)() = nullptr;
    void (*unload)() = nullptr;
};
extern HeadTrackingServices HeadTracking;
// Starts the head tracker's data when a game runs and tracking is not running
// (a game's start, and a tracker loaded during a game); a tracker that does
// not start is unloaded ("TrackIR : could not start").
void StartTrackIR();
// Stops it when the game ends; a tracker that does not stop is unloaded.
void StopTrackIR();
// Players in the current race (0 without one).
int RacePlayerCount();

// A key the screens do not use themselves, for the running game.
void ForwardKeyToGame(int key);
// The player id of the connection's race entry, 0 when it has none.
int ConnectionPlayerId(int connection);

// The local driver's devices become the own car's control words: the game
// step calls it once per race step for the own car, before the car is
// stepped. Program lifetime: filled at start-up.
extern void (*UpdatePlayerControlsHook)(PlayerInputState& input, Car& car, int stepsLeft);
