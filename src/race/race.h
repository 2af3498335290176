#pragma once
// Race session services used by the program core.

// 1 no game running, 2 live game, 3 replay playback.
extern int GameMode;

// Race settings the command line fills and the host status file reads.
void SetQualifyingMinutes(int minutes); ///< 0..60
int QualifyingMinutes();
void SetRaceLengthCode(int code); ///< 0 practice, 1..190 laps, 191..238 hours
int RaceLengthCode();
void SetRaceWind(int wind); ///< 0..2
// The per-view level-of-detail multiplier that the race frame changes.
void SetViewLodMultiplier(float multiplier);
